// The words and numbers a map writes: the counts in its title, the degrees at
// the graticule's lines and the scale bar's length.
#pragma once

#include <cstdint>
#include <string>

// 1234567 as "1,234,567".
std::string GroupedDigits(std::int64_t number);

// A degree label such as "52.5°N", "10°W" or "0°" ("°" in UTF-8); 180° of
// longitude is neither east nor west.
std::string DegreeLabel(double degrees, int decimals, bool longitude);

// "500 km", "20 m", "0.05 m".
std::string DistanceLabel(double metres);

// The title's count of POIs: all of them while every placed one is in view
// ("1 POI", "12,345 POIs"), else "12 of 40 POIs in view"; either followed by
// ", 3 without a place" when some have none.
std::string PoiCountLine(std::int64_t total, std::int64_t unplaced, std::int64_t visible);

// "Germany filter: 3 kept, 2 dropped (grey)".
std::string RegionCountLine(std::int64_t total, std::int64_t dropped);
