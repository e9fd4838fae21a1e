/*
 * Cuts the input's buffered chunks into lines, takes comma-separated fields and coordinates out of
 * text, and writes coordinates. ReadLine gathers bytes in line_ and returns a view of it, so the
 * view holds only until the next ReadLine. ReadLine and AtEnd share ended_: once either has met a
 * Ctrl-Z it stays set, and nothing behind that byte is read as a line.
 */
#include "formats/text_lines.h"

#include <cstring>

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
  // Searches only before the CR, as a Ctrl-Z behind it belongs to a later line: "ab\r\x1A" stops
  // at 2.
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
    // Asked for anew after the skip, so the line feed is also found when the CR was the last byte
    // of its chunk.
    const std::string_view after = input_.Buffered();
    if (!after.empty() && after.front() == kLineFeed) input_.Skip(1);
    break;
  }
  return line;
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
  output.Advance(static_cast<std::size_t>(FormatFixedInto(start, value, precision, decimals) - start));
}

// Takes the text before the next comma and drops both from rest: "a,b" gives "a" and leaves "b".
// Without a comma the result is empty and rest stays as it is, so a last field is still in rest.
std::string_view TakeField(std::string_view& rest) {
  // Fields are short: a plain loop beats a call to memchr.
  for (std::size_t comma = 0; comma < rest.size(); ++comma) {
    if (rest[comma] != ',') continue;
    const std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
  }
  return {};
}

// When the parse fails, value and shown hold 0; only the result tells this from a 0 in the text.
bool TakeCoordinate(std::string_view field, double& value, ShownCoordinate& shown) {
  const std::optional<double> parsed = ParseNumber(field);
  value = parsed.value_or(0);
  shown = {true, value};
  return parsed.has_value();
}
