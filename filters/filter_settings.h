// What the filters of a pass are to keep, as parsed from the command line:
// plain values, read by every pass (see RecordFilters). All on degrees.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/area_set.h"
#include "filters/sphere.h"

// --bbox W,S,E,N, bounds included; west > east reaches across the antimeridian.
struct LongLatBox {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;
};

// --near LON,LAT,DISTANCE
struct NearCircle {
  GeoPoint centre;
  double metres = 0;
};

struct FilterSettings {
  std::vector<std::size_t> countries;  // in BuiltInCountryBorders(); empty for no --country
  std::optional<LongLatBox> box;
  std::optional<NearCircle> near;
  std::string within_path;                // empty for no --within
  std::shared_ptr<const AreaSet> within;  // the areas of within_path, read before the passes
  std::optional<double> dedupe_metres;

  bool Any() const {
    return !countries.empty() || box || near || !within_path.empty() || dedupe_metres;
  }
};

// Each parser sets its filter from an option's value, or returns what is
// wrong with the value as a usage error's text.
using FilterError = std::optional<std::string>;
FilterError ParseCountries(std::string_view text, FilterSettings& settings);
FilterError ParseBox(std::string_view text, FilterSettings& settings);
FilterError ParseNear(std::string_view text, FilterSettings& settings);
FilterError ParseDedupe(std::string_view text, FilterSettings& settings);

// "500", "500m" or "12km" in metres; nullopt for anything else, or not above 0.
std::optional<double> ParseDistance(std::string_view text);
