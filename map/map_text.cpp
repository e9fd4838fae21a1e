/*
 * Turns counts, degrees and distances into the finished UTF-8 strings a map shows, in English or
 * German. The functions keep no state: counts go through GroupedDigits, degrees and distances
 * through DecimalText, so that each number form is settled in one place before the words are put
 * around it.
 */
#include "map/map_text.h"

#include <cmath>

#include "record/number_text.h"

namespace {

bool German(MapLanguage language) { return language == MapLanguage::german; }

}  // namespace

std::string GroupedDigits(std::int64_t number, MapLanguage language) {
  const char separator = German(language) ? '.' : ',';
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // The separator goes before a digit when a multiple of three digits is left: in 1234567 before
    // i = 1 (6 left) and i = 4 (3 left). The test of i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += separator;
    grouped += digits[i];
  }
  return grouped;
}

std::string DecimalText(double number, int decimals, MapLanguage language) {
  std::string text = FormatFixed(number, kDegreePrecision, decimals);
  if (German(language)) {
    for (char& c : text) {
      if (c == '.') c = ',';
    }
  }
  return text;
}

std::string DegreeLabel(double degrees, int decimals, bool longitude, MapLanguage language) {
  const double size = std::fabs(degrees);
  std::string text = DecimalText(size, decimals, language) + "\xC2\xB0";
  // A size that would round to zero loses its decimals and letter: with one decimal, 0.04 is below
  // 0.05 and gives a bare 0° rather than 0.0°N.
  if (size < 0.5 * std::pow(10.0, -decimals)) return "0\xC2\xB0";
  if (longitude && size >= 180) return text;
  if (longitude) return text + (degrees < 0 ? "W" : German(language) ? "O" : "E");
  return text + (degrees < 0 ? "S" : "N");
}

std::string DistanceLabel(double metres, MapLanguage language) {
  if (metres >= 1000) return DecimalText(metres / 1000, 0, language) + " km";
  return DecimalText(metres, metres < 1 ? 2 : 0, language) + " m";
}

std::string PoiCountLine(std::int64_t total, std::int64_t unplaced, std::int64_t visible,
                         MapLanguage language, std::int64_t beyond) {
  const bool german = German(language);
  // With 40 records, 3 unplaced and 2 beyond, 35 are placed: 35 visible then give the total, 40,
  // while 12 visible give 12 of 40.
  const std::int64_t placed = total - unplaced - beyond;
  std::string line = GroupedDigits(visible == placed ? total : visible, language);
  if (visible == placed) {
    line += total == 1 ? " POI" : " POIs";
  } else {
    line += (german ? " von " : " of ") + GroupedDigits(total, language) +
            (german ? " POIs im Bild" : " POIs in view");
  }
  if (unplaced > 0) {
    line += ", " + GroupedDigits(unplaced, language) + (german ? " ohne Ort" : " without a place");
  }
  return line;
}

std::string RegionCountLine(std::int64_t total, std::int64_t dropped, MapLanguage language) {
  if (German(language)) {
    return "Deutschland-Filter: " + GroupedDigits(total - dropped, language) + " behalten, " +
           GroupedDigits(dropped, language) + " gel\xC3\xB6scht (grau)";
  }
  return "Germany filter: " + GroupedDigits(total - dropped) + " kept, " + GroupedDigits(dropped) +
         " dropped (grey)";
}

std::string BeyondLimitLine(std::int64_t count, MapLanguage language) {
  const std::string pois = GroupedDigits(count, language) + (count == 1 ? " POI" : " POIs");
  if (German(language)) return pois + " jenseits des Kartenrands (Pol)";
  return pois + " beyond the map's limit (pole)";
}

const LegendWords& LegendWordsOf(MapLanguage language) {
  // Static, so that the reference returned stays valid after the call.
  static constexpr LegendWords kEnglish{"POIs per pixel", "kept", "dropped"};
  static constexpr LegendWords kGerman{"POIs je Pixel", "behalten", "gel\xC3\xB6scht"};
  return German(language) ? kGerman : kEnglish;
}
