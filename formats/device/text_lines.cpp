#include "formats/device/text_lines.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "record/number_text.h"

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfInput = '\x1A';  // Ctrl-Z

// The first CR or Ctrl-Z in chunk, or its size.
std::size_t FindLineStop(std::string_view chunk) {
  const char* data = chunk.data();
  const void* carriage_return = std::memchr(data, kCarriageReturn, chunk.size());
  const std::size_t limit =
      carriage_return ? static_cast<std::size_t>(static_cast<const char*>(carriage_return) - data)
                      : chunk.size();
  const void* end_of_input = std::memchr(data, kEndOfInput, limit);
  return end_of_input ? static_cast<std::size_t>(static_cast<const char*>(end_of_input) - data)
                      : limit;
}

}  // namespace

std::string_view TextLineReader::ReadLine() {
  std::string& line = line_;
  line.clear();
  ++line_number_;
  while (!ended_) {
    const std::string_view chunk = input_.Buffered();
    if (chunk.empty()) break;
    const std::size_t stop = FindLineStop(chunk);
    line.append(chunk.data(), stop);
    if (stop == chunk.size()) {
      input_.Skip(stop);
      continue;
    }
    if (chunk[stop] == kEndOfInput) {
      input_.Skip(stop);
      ended_ = true;
      break;
    }
    input_.Skip(stop + 1);
    const std::string_view after = input_.Buffered();
    if (!after.empty() && after.front() == kLineFeed) input_.Skip(1);
    break;
  }
  return decoder_ ? decoder_->Decode(line, line_number_) : std::string_view(line);
}

bool TextLineReader::AtEnd() {
  if (ended_) return true;
  const std::string_view chunk = input_.Buffered();
  if (chunk.empty()) return true;
  if (chunk.front() == kEndOfInput) ended_ = true;
  return ended_;
}

void WriteCoordinate(ByteWriter& output, double value, TNumberForm numbers) {
  const bool metres = numbers == TNumberForm::nfMercator;
  const int precision = metres ? kMetrePrecision : kDegreePrecision;
  const int decimals = metres ? kMetreDecimals : kDegreeDecimals;
  char* const start = output.Room(FixedTextBound(decimals));
  output.Advance(
      static_cast<std::size_t>(FormatFixedInto(start, value, precision, decimals) - start));
}

namespace {

// The first ',' in text, or its size. Fields are short: a call to memchr
// would cost more than the search.
std::size_t FindComma(std::string_view text) {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i commas = _mm_set1_epi8(',');
  for (; at + 16 <= text.size(); at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, commas)));
    if (found != 0) return at + static_cast<std::size_t>(std::countr_zero(found));
  }
#endif
  while (at < text.size() && text[at] != ',') ++at;
  return at;
}

}  // namespace

std::string_view TakeField(std::string_view& rest) {
  const std::size_t comma = FindComma(rest);
  if (comma == rest.size()) return {};
  const std::string_view field = rest.substr(0, comma);
  rest.remove_prefix(comma + 1);
  return field;
}

bool TakeCoordinate(std::string_view field, double& value, ShownCoordinate& shown) {
  const std::optional<double> parsed = ParseNumber(field);
  value = parsed.value_or(0);
  shown = {true, value};
  return parsed.has_value();
}
