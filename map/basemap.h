// The basemap: land and country borders from Natural Earth's 1:50m countries
// (public domain), compiled into the programs so that drawing a map needs no
// file and no network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_view.h"

struct BasemapLine {
  std::vector<MapPoint> points;  // Mercator metres
  MapBox box;
};

struct BasemapCountry {
  std::string name;            // UTF-8, as Natural Earth spells it
  int iso_number = 0;          // ISO 3166-1 numeric; 0 for the few without one
  std::size_t ring_count = 0;  // its outer rings and holes
};

struct Basemap {
  std::vector<BasemapCountry> countries;
  // Every country's closed outlines: filled, they are the land. A ring that
  // reaches across the antimeridian is here twice, a turn apart.
  std::vector<BasemapLine> rings;
  std::vector<BasemapLine> coasts;   // the stretches of outline that bound one country only
  std::vector<BasemapLine> borders;  // the stretches two countries share
};

// Reads the layout described in basemap.cpp; nullopt, with error set, for
// bytes that do not hold a whole basemap.
std::optional<Basemap> ReadBasemap(std::string_view bytes, std::string& error);

// The basemap built into the program, read once on first use.
const Basemap& BuiltInBasemap();
