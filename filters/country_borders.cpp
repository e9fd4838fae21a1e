// The borders' compact layout, as scripts/make-country-borders.py writes it
// from world-atlas's countries-10m.json (TopoJSON). Integers are varints
// (io/layout_reader.h).
//
//   "POIBORD1"                                   8 bytes
//   translate_x translate_y scale_x scale_y      4 little-endian doubles: the grid,
//                                                lon = translate_x + x * scale_x, lat likewise
//   arc count
//   per arc:   point count, then per point x y   signed; the first point absolute, each
//                                                next one the difference to the last
//   country count
//   per country:
//     alpha-2, alpha-3, name, long name          texts: length, UTF-8 bytes
//     polygon count
//     per polygon: ring count                    the outline first, then its holes
//       per ring: arc count, then the arcs       signed: arc i forwards, ~i backwards
#include "filters/country_borders.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "io/layout_reader.h"
#include "record/ascii_text.h"

// The bytes of assets/countries-10m.bin, compiled in by the build.
extern const unsigned char kCountryBordersBytes[];
extern const std::size_t kCountryBordersBytesSize;

namespace {

constexpr std::string_view kMagic = "POIBORD1";

// Edits (insert, delete, replace) between two texts, letter case aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::size_t> CountryBorders::Find(std::string_view code) const {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < countries_.size(); ++i) {
    const Country& country = countries_[i];
    if ((!country.alpha2.empty() && EqualIgnoringAsciiCase(code, country.alpha2)) ||
        EqualIgnoringAsciiCase(code, country.alpha3) ||
        EqualIgnoringAsciiCase(code, country.name) ||
        EqualIgnoringAsciiCase(code, country.long_name)) {
      found.push_back(i);
    }
  }
  return found;
}

std::vector<std::string> CountryBorders::Suggestions(std::string_view code) const {
  std::vector<std::pair<std::size_t, std::size_t>> ranked;  // distance, country
  for (std::size_t i = 0; i < countries_.size(); ++i) {
    const Country& country = countries_[i];
    std::size_t distance =
        std::min(EditDistance(code, country.name), EditDistance(code, country.long_name));
    if (code.size() <= 3) {
      distance = std::min({distance, EditDistance(code, country.alpha3),
                           country.alpha2.empty() ? distance : EditDistance(code, country.alpha2)});
    }
    // Near enough to be a slip: a third of the word, and at least one letter.
    if (distance <= std::max<std::size_t>(1, code.size() / 3)) ranked.emplace_back(distance, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> suggestions;
  for (std::size_t k = 0; k < ranked.size() && k < 3; ++k) {
    const Country& country = countries_[ranked[k].second];
    suggestions.push_back(country.name + " (" +
                          (country.alpha2.empty() ? country.alpha3 : country.alpha2) + ")");
  }
  return suggestions;
}

GeoRing CountryBorders::Ring(const std::vector<std::int64_t>& references) const {
  return JoinedArcs(arcs_, references);
}

void CountryBorders::AddPolygon(const Polygon& polygon, AreaSet& areas) const {
  std::vector<GeoRing> outline, holes;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    (i == 0 ? outline : holes).push_back(Ring(polygon[i]));
  }
  areas.AddPolygon(std::move(outline), std::move(holes));
}

void CountryBorders::AddTo(std::size_t country, AreaSet& areas) const {
  for (const Polygon& polygon : polygons_[country]) AddPolygon(polygon, areas);
}

void CountryBorders::AddOthersTo(const std::vector<std::size_t>& countries,
                                 const DegreeBounds& bounds, AreaSet& areas) const {
  for (std::size_t i = 0; i < countries_.size(); ++i) {
    if (std::find(countries.begin(), countries.end(), i) != countries.end()) continue;
    for (const Polygon& polygon : polygons_[i]) {
      // The outline's points as they are: one across the antimeridian spans all longitudes.
      const GeoRing outline = Ring(polygon.front());
      const auto [west, east] =
          std::minmax_element(outline.begin(), outline.end(),
                              [](const GeoPoint& a, const GeoPoint& b) { return a.lon < b.lon; });
      const auto [south, north] =
          std::minmax_element(outline.begin(), outline.end(),
                              [](const GeoPoint& a, const GeoPoint& b) { return a.lat < b.lat; });
      if (south->lat > bounds.north || north->lat < bounds.south) continue;
      if (west->lon <= bounds.east && east->lon >= bounds.west) AddPolygon(polygon, areas);
    }
  }
}

std::optional<CountryBorders> ReadCountryBorders(std::string_view bytes, std::string& error) {
  LayoutReader reader(bytes);
  reader.Magic(kMagic, "the country borders");
  const double translate_x = reader.Double(), translate_y = reader.Double();
  const double scale_x = reader.Double(), scale_y = reader.Double();
  CountryBorders borders;
  borders.arcs_.resize(reader.Count());
  for (GeoRing& arc : borders.arcs_) {
    arc.resize(reader.Count());
    std::int64_t x = 0, y = 0;
    for (GeoPoint& point : arc) {
      x += reader.Signed();
      y += reader.Signed();
      point = {translate_x + static_cast<double>(x) * scale_x,
               translate_y + static_cast<double>(y) * scale_y};
    }
  }
  const std::size_t country_count = reader.Count();
  for (std::size_t i = 0; i < country_count && !reader.Failed(); ++i) {
    Country country;
    country.alpha2 = reader.Text();
    country.alpha3 = reader.Text();
    country.name = reader.Text();
    country.long_name = reader.Text();
    std::vector<CountryBorders::Polygon> polygons(reader.Count());
    for (CountryBorders::Polygon& polygon : polygons) {
      polygon.resize(reader.Count());
      for (std::vector<std::int64_t>& ring : polygon) {
        ring.resize(reader.Count());
        for (std::int64_t& reference : ring) {
          reference = reader.Signed();
          const std::size_t arc = static_cast<std::size_t>(reference < 0 ? ~reference : reference);
          if (arc >= borders.arcs_.size()) reader.Fail("an arc reference past the arcs");
        }
      }
    }
    borders.countries_.push_back(std::move(country));
    borders.polygons_.push_back(std::move(polygons));
  }
  if (!reader.Failed() && !reader.AtEnd()) reader.Fail("bytes after the last country");
  if (reader.Failed()) {
    error = reader.Error();
    return std::nullopt;
  }
  return borders;
}

const CountryBorders& BuiltInCountryBorders() {
  static const CountryBorders borders = [] {
    std::string error;
    std::optional<CountryBorders> read = ReadCountryBorders(
        {reinterpret_cast<const char*>(kCountryBordersBytes), kCountryBordersBytesSize}, error);
    // The bytes are the program's own: a test reads them; nothing else can break them.
    if (!read) {
      std::fprintf(stderr, "poiconv: the built-in country borders: %s\n", error.c_str());
      std::abort();
    }
    return std::move(*read);
  }();
  return borders;
}
