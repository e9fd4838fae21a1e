// FormatFixed over any double and setting, read back by ParseNumber: the text
// parses, lies within its rounding of the value, and formats to itself again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "record/number_text.h"

namespace {

// Only the characters a coordinate text may hold.
bool IsNumberText(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'E')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double value = 0;
  if (size < sizeof value + 2) return 0;
  std::memcpy(&value, data, sizeof value);
  // The formats use (9, 5) and (10, 0); any precision is held within 2 to 18,
  // and decimals beyond 18 have no use for a coordinate.
  const int precision = data[sizeof value] % 20;
  const int decimals = data[sizeof value + 1] % 19;

  const std::string text = FormatFixed(value, precision, decimals);
  if (!std::isfinite(value)) {
    FuzzCheck(text == "NAN" || text == "INF" || text == "-INF", "a non-finite value has its word");
    return 0;
  }
  FuzzCheck(IsNumberText(text), "the text holds only digits, '.', '-' and 'E'");
  // Rounding up at the top of the double range may leave it; the parse then fails.
  if (std::fabs(value) > 1e307) return 0;

  const std::optional<double> parsed = ParseNumber(text);
  FuzzCheck(parsed.has_value(), "the text parses");
  const int kept_precision = precision < 2 ? 2 : (precision > 18 ? 18 : precision);
  // Half a unit of the last decimal kept, or of the last significant digit kept.
  const long double decimal_step = 0.5L * std::pow(10.0L, -decimals);
  const long double digit_step =
      std::fabs(static_cast<long double>(value)) * std::pow(10.0L, 1 - kept_precision) * 0.5L;
  // The parsed double may lie up to one step of its own beside the text.
  const long double own_step = std::fabs(static_cast<long double>(value)) * 0x1p-52L + 0x1p-1074L;
  const long double error = std::fabs(static_cast<long double>(*parsed) - value);
  FuzzCheck(error <= std::max(decimal_step, digit_step) * 1.0001L + own_step,
            "the text is the value rounded");
  // Up to 15 digits a decimal text survives the trip through a double.
  if (kept_precision <= 15) {
    FuzzCheck(FormatFixed(*parsed, precision, decimals) == text, "the text formats to itself");
  }
  return 0;
}
