// The words and numbers a map writes: the counts in its title, the degrees at
// the graticule's lines and the scale bar's length.
#pragma once

#include <cstdint>
#include <string>

// A map's lettering: English with a decimal point (the command line's
// pictures) or German with a decimal comma (the window), one number form each.
enum class MapLanguage { english, german };

// 1234567 as "1,234,567", in German "1.234.567".
std::string GroupedDigits(std::int64_t number, MapLanguage language = MapLanguage::english);

// A number with decimals as the language writes it: "0.05", in German "0,05".
std::string DecimalText(double number, int decimals, MapLanguage language = MapLanguage::english);

// A degree label such as "52.5°N", "10°W" or "0°" ("°" in UTF-8; German
// "52,5°N", "10°O"); 180° of longitude is neither east nor west.
std::string DegreeLabel(double degrees, int decimals, bool longitude,
                        MapLanguage language = MapLanguage::english);

// "500 km", "20 m", "0.05 m".
std::string DistanceLabel(double metres, MapLanguage language = MapLanguage::english);

// The title's count of POIs: all of them while every placed one is in view
// ("1 POI", "12,345 POIs"), else "12 of 40 POIs in view"; either followed by
// ", 3 without a place" when some have none. POIs beyond the map's limit
// (beyond) are never in view, so they do not count against "all".
std::string PoiCountLine(std::int64_t total, std::int64_t unplaced, std::int64_t visible,
                         MapLanguage language = MapLanguage::english, std::int64_t beyond = 0);

// "Germany filter: 3 kept, 2 dropped (grey)".
std::string RegionCountLine(std::int64_t total, std::int64_t dropped,
                            MapLanguage language = MapLanguage::english);

// "2 POIs beyond the map's limit": nearer a pole than the map reaches.
std::string BeyondLimitLine(std::int64_t count, MapLanguage language = MapLanguage::english);

// The density legend's words.
struct LegendWords {
  const char* title;  // "POIs per pixel"
  const char* kept;
  const char* dropped;
};
const LegendWords& LegendWordsOf(MapLanguage language);
