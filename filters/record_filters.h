// The filters of one pass, built from its settings: --bbox, --near,
// --country, --within, then --dedupe, combined with AND. Each record is
// tested in degrees, whatever its file holds; the first filter that drops it
// counts it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filters/area_set.h"
#include "filters/duplicate_finder.h"
#include "filters/filter_settings.h"
#include "record/poi_record.h"

// How far outside a chosen country's coast, in no other country, a POI
// still counts as in it: the 1:10m coasts are up to some 500 m off (List on
// Sylt lies 390 m out at sea by them), and a harbour or pier is the country's.
inline constexpr double kCoastReach = 2000;

class RecordFilters {
 public:
  explicit RecordFilters(const FilterSettings& settings);
  ~RecordFilters();

  bool Active() const { return active_; }
  // The record's place in degrees, from the numbers its file holds.
  static GeoPoint DegreesOf(const TPoiRecord& record, TNumberForm numbers);
  // Whether a record at point, of that name, passes every filter; --dedupe
  // keeps it in mind when it does.
  bool Keep(GeoPoint point, std::string_view name);
  // The same for a record whose place is in numbers.
  bool Keep(const TPoiRecord& record, TNumberForm numbers) {
    return !active_ || Keep(DegreesOf(record, numbers), record.Name);
  }

  // What each filter dropped, by its option ("--country": 12), then
  // "duplicates"; only those that dropped any.
  std::vector<std::pair<std::string, std::int64_t>> Counts() const;
  std::int64_t Dropped() const;
  std::int64_t Kept() const { return kept_; }

 private:
  struct Countries {
    AreaSet chosen;
    AreaSet others;  // near the chosen: what a point at their coast may lie in instead
    DegreeBounds reach;
  };
  bool InBox(GeoPoint point) const;
  bool InCountries(GeoPoint point) const;

  FilterSettings settings_;
  bool active_ = false;
  std::unique_ptr<Countries> countries_;
  std::optional<DistanceCircle> near_;
  std::unique_ptr<DuplicateFinder> duplicates_;
  std::int64_t dropped_[5] = {};  // in the order of kFilterNames
  std::int64_t kept_ = 0;
};
