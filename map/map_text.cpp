#include "map/map_text.h"

#include <cmath>

#include "record/number_text.h"

std::string GroupedDigits(std::int64_t number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string DegreeLabel(double degrees, int decimals, bool longitude) {
  const double size = std::fabs(degrees);
  std::string text = FormatFixed(size, kDegreePrecision, decimals) + "\xC2\xB0";
  if (size < 0.5 * std::pow(10.0, -decimals)) return "0\xC2\xB0";
  if (longitude && size >= 180) return text;
  if (longitude) return text + (degrees < 0 ? "W" : "E");
  return text + (degrees < 0 ? "S" : "N");
}

std::string DistanceLabel(double metres) {
  if (metres >= 1000) return FormatFixed(metres / 1000, kDegreePrecision, 0) + " km";
  return FormatFixed(metres, kDegreePrecision, metres < 1 ? 2 : 0) + " m";
}

std::string PoiCountLine(std::int64_t total, std::int64_t unplaced, std::int64_t visible) {
  const std::int64_t placed = total - unplaced;
  std::string line = visible == placed
                         ? GroupedDigits(total) + (total == 1 ? " POI" : " POIs")
                         : GroupedDigits(visible) + " of " + GroupedDigits(total) + " POIs in view";
  if (unplaced > 0) line += ", " + GroupedDigits(unplaced) + " without a place";
  return line;
}

std::string RegionCountLine(std::int64_t total, std::int64_t dropped) {
  return "Germany filter: " + GroupedDigits(total - dropped) + " kept, " + GroupedDigits(dropped) +
         " dropped (grey)";
}
