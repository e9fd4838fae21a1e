#include "formats/table/table_coordinates.h"

#include <array>
#include <cmath>
#include <string>

#include "record/number_text.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The hemisphere a letter names, in any case: 'N' 'S' 'E' 'W', and the
// German 'O' (Ost) for east; 0 for none.
char HemisphereOf(char c) {
  switch (c) {
    case 'N':
    case 'n':
      return 'N';
    case 'S':
    case 's':
      return 'S';
    case 'E':
    case 'e':
    case 'O':
    case 'o':
      return 'E';
    case 'W':
    case 'w':
      return 'W';
  }
  return 0;
}

bool IsLatitudeLetter(char hemisphere) { return hemisphere == 'N' || hemisphere == 'S'; }

// A decimal number through ParseNumber, a decimal comma made a point first.
std::optional<double> PlainNumber(std::string_view text, bool decimal_comma) {
  if (!decimal_comma || text.find(',') == std::string_view::npos) return ParseNumber(text);
  if (text.find('.') != std::string_view::npos) return std::nullopt;
  std::array<char, 64> copy;
  if (text.size() > copy.size()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i] == ',' ? '.' : text[i];
  return ParseNumber({copy.data(), text.size()});
}

// The marks after a number: which unit it is in (0 degrees, 1 minutes, 2
// seconds), and how many bytes the mark takes; -1 for no mark.
struct Mark {
  int unit = -1;
  std::size_t size = 0;
};

Mark MarkAt(std::string_view text) {
  struct Known {
    std::string_view bytes;
    int unit;
  };
  // UTF-8 forms and their Windows-1252 bytes; two apostrophes are seconds.
  static constexpr Known kMarks[] = {
      {"\xC2\xB0", 0},     {"\xB0", 0},         {"\xC2\xBA", 0}, {"\xBA", 0}, {"''", 2},
      {"\xE2\x80\xB3", 2}, {"\xE2\x80\x9D", 2}, {"\x94", 2},     {"\"", 2},   {"'", 1},
      {"\xE2\x80\xB2", 1}, {"\xE2\x80\x99", 1}, {"\xC2\xB4", 1}, {"\xB4", 1}, {"\x92", 1},
  };
  for (const Known& mark : kMarks) {
    if (text.starts_with(mark.bytes)) return {mark.unit, mark.bytes.size()};
  }
  return {};
}

bool IsNumberByte(char c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }

// Degrees, minutes and seconds, each a number with its mark or in its place,
// units rising; only the last may have a fraction.
std::optional<double> DegreesMinutesSeconds(std::string_view text, bool decimal_comma,
                                            bool& marked) {
  double total = 0;
  int next_unit = 0;
  bool fraction_seen = false;
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  while (!text.empty()) {
    std::size_t length = 0;
    while (length < text.size() && IsNumberByte(text[length])) ++length;
    if (length == 0 || fraction_seen || next_unit > 2) return std::nullopt;
    const std::optional<double> number = PlainNumber(text.substr(0, length), decimal_comma);
    if (!number) return std::nullopt;
    fraction_seen = *number != std::floor(*number);
    text = Trimmed(text.substr(length));
    const Mark mark = MarkAt(text);
    const int unit = mark.unit < 0 ? next_unit : mark.unit;
    if (unit < next_unit) return std::nullopt;
    if (mark.unit >= 0) marked = true;
    if (unit > 0 && *number >= 60) return std::nullopt;
    total += *number / (unit == 0 ? 1 : unit == 1 ? 60 : 3600);
    next_unit = unit + 1;
    text = Trimmed(text.substr(mark.size));
  }
  return total;
}

}  // namespace

std::optional<double> ParseCoordinateText(std::string_view text, CoordinateAxis axis,
                                          bool decimal_comma) {
  text = Trimmed(text);
  // 1. The common case: a plain number, read as the device CSV reads it.
  if (std::optional<double> plain = PlainNumber(text, decimal_comma)) return plain;
  if (text.empty()) return std::nullopt;
  // 2. A hemisphere letter before or after the number.
  char hemisphere = HemisphereOf(text.front());
  if (hemisphere != 0) {
    text.remove_prefix(1);
  } else if ((hemisphere = HemisphereOf(text.back())) != 0) {
    text.remove_suffix(1);
  }
  if (hemisphere != 0 && IsLatitudeLetter(hemisphere) != (axis == CoordinateAxis::latitude)) {
    return std::nullopt;
  }
  text = Trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    // A sign and a letter would say the hemisphere twice.
    if (hemisphere != 0) return std::nullopt;
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // 3. Degrees, minutes, seconds; a bare number with a letter is degrees.
  bool marked = false;
  std::optional<double> degrees = DegreesMinutesSeconds(text, decimal_comma, marked);
  if (!degrees || (hemisphere == 0 && !marked)) return std::nullopt;
  if (negative || hemisphere == 'S' || hemisphere == 'W') degrees = -*degrees;
  const double limit = axis == CoordinateAxis::latitude ? 90 : 180;
  if (std::fabs(*degrees) > limit) return std::nullopt;
  return degrees;
}

namespace {

// lat and lon of the two halves, when both read.
std::optional<std::pair<double, double>> Halves(std::string_view first, std::string_view second,
                                                bool decimal_comma) {
  const auto lat = ParseCoordinateText(first, CoordinateAxis::latitude, decimal_comma);
  const auto lon = ParseCoordinateText(second, CoordinateAxis::longitude, decimal_comma);
  if (lat && lon) return std::pair{*lat, *lon};
  // Letters may give the longitude first: 13.4 E, 52.5 N.
  const auto lon_first = ParseCoordinateText(first, CoordinateAxis::longitude, decimal_comma);
  const auto lat_second = ParseCoordinateText(second, CoordinateAxis::latitude, decimal_comma);
  if (lon_first && lat_second && HemisphereOf(Trimmed(second).back()) != 0) {
    return std::pair{*lat_second, *lon_first};
  }
  return std::nullopt;
}

std::optional<std::pair<double, double>> SplitAt(std::string_view text, std::size_t at,
                                                 std::size_t width, bool decimal_comma) {
  return Halves(text.substr(0, at), text.substr(at + width), decimal_comma);
}

}  // namespace

std::optional<std::pair<double, double>> ParseCoordinatePair(std::string_view text,
                                                             bool decimal_comma) {
  text = Trimmed(text);
  // 1. A ';' between them.
  if (const auto at = text.find(';'); at != std::string_view::npos) {
    return SplitAt(text, at, 1, decimal_comma);
  }
  // 2. After the first hemisphere letter that ends a half, or before the
  //    second that starts one.
  for (std::size_t at = 1; at + 1 < text.size(); ++at) {
    if (HemisphereOf(text[at]) == 0) continue;
    if (auto pair = SplitAt(text, at + 1, 0, decimal_comma)) return pair;
    if (auto pair = SplitAt(text, at, 0, decimal_comma)) return pair;
  }
  // 3. At a comma: the one followed by a blank, else a lone one.
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] == ',' && IsBlank(text[at + 1])) return SplitAt(text, at, 1, decimal_comma);
  }
  // With decimal commas a lone comma may be a decimal mark: "52,52" is no pair.
  const bool comma_splits = !decimal_comma || text.find('.') != std::string_view::npos;
  if (const auto at = text.find(',');
      comma_splits && at != std::string_view::npos && at == text.rfind(',')) {
    if (auto pair = SplitAt(text, at, 1, decimal_comma)) return pair;
  }
  // 4. At blanks, the first place where both halves read.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!IsBlank(text[at])) continue;
    if (auto pair = SplitAt(text, at, 1, decimal_comma)) return pair;
  }
  return std::nullopt;
}
