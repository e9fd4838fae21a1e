// ParseNumber over any bytes: never a crash, never an infinity or a NaN, and
// blanks around the text change nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "record/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> parsed = ParseNumber(text);
  if (parsed) FuzzCheck(std::isfinite(*parsed), "a parsed number is finite");

  const std::optional<double> padded = ParseNumber(" " + std::string(text) + " ");
  FuzzCheck(parsed.has_value() == padded.has_value(), "blanks around a number do not change it");
  if (parsed) {
    FuzzCheck(std::signbit(*parsed) == std::signbit(*padded) && *parsed == *padded,
              "blanks around a number do not change its value");
  }
  return 0;
}
