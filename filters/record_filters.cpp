/*
 * Decides record by record whether a POI passes the filters, and counts the outcome. The
 * constructor prepares the area sets, circle and duplicate table once; Keep then runs the tests in
 * a fixed order and stops at the first that fails. Keep changes the counters and the duplicate
 * table, so its answer can depend on the records tested before.
 */
#include "filters/record_filters.h"

#include <cmath>

#include "filters/country_borders.h"
#include "record/mercator.h"

namespace {

// The values index both kFilterNames and dropped_, and Counts runs up to dedupe_filter, so a new
// filter must be added to all three with dedupe_filter still last.
enum FilterIndex { box_filter, near_filter, country_filter, within_filter, dedupe_filter };
constexpr const char* kFilterNames[] = {"--bbox", "--near", "--country", "--within", "duplicates"};

}  // namespace

RecordFilters::RecordFilters(const FilterSettings& settings)
    : settings_(settings), active_(settings.Any()) {
  if (!settings.countries.empty()) {
    const CountryBorders& borders = BuiltInCountryBorders();
    countries_ = std::make_unique<Countries>();
    for (const std::size_t country : settings.countries) borders.AddTo(country, countries_->chosen);
    // The order matters: reach comes from the bounds of all chosen countries, and the others are
    // picked by that reach. Both sets are indexed once filled.
    countries_->reach = GrownBy(countries_->chosen.Bounds(), kCoastReach);
    borders.AddOthersTo(settings.countries, countries_->reach, countries_->others);
    countries_->chosen.Index();
    countries_->others.Index();
  }
  if (settings.near) near_.emplace(settings.near->centre, settings.near->metres);
  if (settings.dedupe_metres)
    duplicates_ = std::make_unique<DuplicateFinder>(*settings.dedupe_metres);
}

RecordFilters::~RecordFilters() = default;

GeoPoint RecordFilters::DegreesOf(const TPoiRecord& record, TNumberForm numbers) {
  if (numbers == TNumberForm::nfLongLat) return {record.X, record.Y};
  // The pass's own inverse, on a record that holds the place only.
  static thread_local TPoiRecord place;
  // The record is reused between calls, one per thread, so threads don't overwrite each other's
  // place; both coordinates are set anew each time.
  place.X = record.X;
  place.Y = record.Y;
  MercatorToLongLat(place);
  return {place.X, place.Y};
}

bool RecordFilters::InBox(GeoPoint point) const {
  const LongLatBox& box = *settings_.box;
  if (!(point.lat >= box.south && point.lat <= box.north)) return false;
  // With west 170 and east -170, the last line keeps 175 and -175 but drops 0.
  if (box.west <= box.east) return point.lon >= box.west && point.lon <= box.east;
  return point.lon >= box.west || point.lon <= box.east;  // across the antimeridian
}

bool RecordFilters::InCountries(GeoPoint point) const {
  if (countries_->chosen.Contains(point.lon, point.lat)) return true;
  // A cheap bounds test that spares most distant points the two costlier lookups below.
  if (!countries_->reach.Holds(point.lon, point.lat)) return false;
  // At sea by the borders, and near a chosen country's coast.
  return !countries_->others.Contains(point.lon, point.lat) &&
         countries_->chosen.OutlineWithin(point.lon, point.lat, kCoastReach);
}

bool RecordFilters::Keep(GeoPoint point, std::string_view name) {
  if (!active_) return true;
  // A coordinate that is not a number is in no area and near nothing.
  const bool number = !std::isnan(point.lon) && !std::isnan(point.lat);
  FilterIndex failed;
  // Dedupe has to come last, because SeenNear remembers the points it lets through: a record
  // dropped by another filter must not make a later one count as a duplicate.
  if (settings_.box && !(number && InBox(point))) {
    failed = box_filter;
  } else if (near_ && !(number && near_->Holds(point))) {
    failed = near_filter;
  } else if (countries_ && !(number && InCountries(point))) {
    failed = country_filter;
  } else if (settings_.within && !(number && settings_.within->Contains(point.lon, point.lat))) {
    failed = within_filter;
  } else if (duplicates_ && duplicates_->SeenNear(name, point)) {
    failed = dedupe_filter;
  } else {
    // Counted only while a filter is active; then Kept() plus Dropped() equals the records tested.
    ++kept_;
    return true;
  }
  ++dropped_[failed];
  return false;
}

std::vector<std::pair<std::string, std::int64_t>> RecordFilters::Counts() const {
  std::vector<std::pair<std::string, std::int64_t>> counts;
  for (int i = 0; i <= dedupe_filter; ++i) {
    if (dropped_[i] != 0) counts.emplace_back(kFilterNames[i], dropped_[i]);
  }
  return counts;
}

std::int64_t RecordFilters::Dropped() const {
  std::int64_t dropped = 0;
  for (const std::int64_t count : dropped_) dropped += count;
  return dropped;
}
