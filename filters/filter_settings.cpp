/*
 * Turns option values into settings in degrees and metres, or into an error text for the user;
 * nullopt means success. The box, circle and dedupe parsers read numbers through one strict
 * helper, check their ranges and store only after the last check, so on an error their setting
 * stays as it was. Countries are looked up in the built-in borders instead and stored as indices,
 * code by code.
 */
#include "filters/filter_settings.h"

#include <charconv>
#include <cmath>
#include <numbers>

#include "filters/country_borders.h"
#include "filters/duplicate_finder.h"

namespace {

// A plain decimal number, as from_chars reads it: never the locale's.
std::optional<double> ParseDegrees(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, value);
  // The whole text must be used up, so "12x", "12 " and "" fail. from_chars also reads "inf" and
  // "nan", which isfinite turns away; the range checks below therefore compare finite numbers
  // only.
  if (status != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The parts of a comma-separated list, empty ones included.
std::vector<std::string_view> Parts(std::string_view text) {
  // Yields one part more than there are commas: "" gives one empty part and "5," gives two, so the
  // callers' counts also catch a stray comma.
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

bool IsLongitude(double value) { return value >= -180 && value <= 180; }
bool IsLatitude(double value) { return value >= -90 && value <= 90; }

// Half the circumference: every place on the sphere is nearer than this.
constexpr double kFarthest = std::numbers::pi * kMeanEarthRadius;

}  // namespace

std::optional<double> ParseDistance(std::string_view text) {
  double factor = 1;
  // "km" has to be tried before "m", since "12km" ends with both: stripping only the "m" would
  // leave "12k", which is no number. "12km" gives 12 * 1000 = 12000.
  if (text.ends_with("km")) {
    factor = 1000;
    text.remove_suffix(2);
  } else if (text.ends_with("m")) {
    text.remove_suffix(1);
  }
  const std::optional<double> value = ParseDegrees(text);
  if (!value || *value <= 0) return std::nullopt;
  return *value * factor;
}

FilterError ParseCountries(std::string_view text, FilterSettings& settings) {
  const CountryBorders& borders = BuiltInCountryBorders();
  for (const std::string_view code : Parts(text)) {
    // One code may match several entries; all their indices are appended, with no check for
    // repeats.
    const std::vector<std::size_t> found = borders.Find(code);
    if (found.empty()) {
      std::string error = "unknown country '" + std::string(code) + "'";
      const std::vector<std::string> near = borders.Suggestions(code);
      for (std::size_t i = 0; i < near.size(); ++i) {
        // Three suggestions read ": did you mean A, B or C?". With a single one, the test for i ==
        // 0 comes first and no "or" is written.
        error += (i == 0 ? ": did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
      }
      return error + (near.empty() ? ": use an ISO 3166 code (DE, DEU) or an English name" : "?");
    }
    settings.countries.insert(settings.countries.end(), found.begin(), found.end());
  }
  return std::nullopt;
}

FilterError ParseBox(std::string_view text, FilterSettings& settings) {
  const std::string wrong = "--bbox " + std::string(text) + ": ";
  const std::vector<std::string_view> parts = Parts(text);
  if (parts.size() != 4) return wrong + "give W,S,E,N in degrees, as 5.8,47.2,15.1,55.1";
  double values[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<double> value = ParseDegrees(parts[i]);
    if (!value) return wrong + "'" + std::string(parts[i]) + "' is not a number";
    values[i] = *value;
  }
  const LongLatBox box = {values[0], values[1], values[2], values[3]};
  if (!IsLongitude(box.west) || !IsLongitude(box.east)) {
    return wrong + "longitudes are from -180 to 180";
  }
  if (!IsLatitude(box.south) || !IsLatitude(box.north)) {
    return wrong + "latitudes are from -90 to 90";
  }
  // Only latitudes must be in order; equal bounds pass. West above east is let through because
  // InBox reads it as a box across the antimeridian.
  if (box.south > box.north) return wrong + "the south bound is north of the north bound";
  settings.box = box;
  return std::nullopt;
}

FilterError ParseNear(std::string_view text, FilterSettings& settings) {
  const std::string wrong = "--near " + std::string(text) + ": ";
  const std::vector<std::string_view> parts = Parts(text);
  if (parts.size() != 3) return wrong + "give LON,LAT,DISTANCE, as 13.4,52.5,12km";
  const std::optional<double> lon = ParseDegrees(parts[0]);
  const std::optional<double> lat = ParseDegrees(parts[1]);
  if (!lon || !IsLongitude(*lon)) return wrong + "the longitude is a number from -180 to 180";
  if (!lat || !IsLatitude(*lat)) return wrong + "the latitude is a number from -90 to 90";
  const std::optional<double> metres = ParseDistance(parts[2]);
  if (!metres) return wrong + "the distance is a number above 0, in metres or with m or km";
  // Caps the radius at half the circumference, about 20015 km, so "30000km" covers the whole
  // sphere.
  settings.near = NearCircle{{*lon, *lat}, std::min(*metres, kFarthest)};
  return std::nullopt;
}

FilterError ParseDedupe(std::string_view text, FilterSettings& settings) {
  const std::optional<double> metres = ParseDistance(text);
  // Keeps the range DuplicateFinder's constructor demands; exactly "100km" still passes.
  if (!metres || *metres > kLongestDedupeDistance) {
    return "--dedupe " + std::string(text) +
           ": the distance is a number above 0 and up to 100km, in metres or with m or km";
  }
  settings.dedupe_metres = *metres;
  return std::nullopt;
}
