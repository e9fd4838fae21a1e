/*
 * Tests points against polygons given in degrees, by bounds first and by rings after. AddPolygon
 * makes rings continuous across the antimeridian and adds copies a turn away, so that a lookup
 * needs just one longitude within +-180. Index then sorts the areas into a grid laid over the
 * common bounds, and Contains looks at a single cell of it. Without a grid Contains goes through
 * the areas one by one, as OutlineWithin does in either case. Add changes the bounds the grid is
 * laid over, so it drops the grid, and Index has to come after the last Add.
 */
#include "filters/area_set.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

DegreeBounds Joined(const DegreeBounds& a, const DegreeBounds& b) {
  return {std::min(a.west, b.west), std::min(a.south, b.south), std::max(a.east, b.east),
          std::max(a.north, b.north)};
}

std::vector<RingIndex> Indexed(const std::vector<std::vector<GeoPoint>>& rings) {
  std::vector<RingIndex> indexes;
  indexes.reserve(rings.size());
  for (const std::vector<GeoPoint>& ring : rings) indexes.emplace_back(ring);
  return indexes;
}

// Makes the ring continuous; returns its longitudes' extent.
std::pair<double, double> Unwrapped(GeoRing& ring) {
  if (ring.empty()) return {0, 0};
  double turn = 0;
  double west = ring[0].lon, east = ring[0].lon;
  for (std::size_t i = 1; i < ring.size(); ++i) {
    // The previous point is already moved, so this is the step between neighbours. From 179 to
    // -179 it is -358: turn becomes 360 and the point 181.
    const double step = ring[i].lon + turn - ring[i - 1].lon;
    if (step > 180) turn -= 360;
    if (step < -180) turn += 360;
    ring[i].lon += turn;
    west = std::min(west, ring[i].lon);
    east = std::max(east, ring[i].lon);
  }
  // A closed ring that merely crosses the antimeridian crosses back, and turn ends at 0. A turn
  // left over means it went round a pole, the one on the side where its latitudes sum up. Two
  // points there close it: up from the last point, along the pole, back down to the first.
  if (turn != 0) {
    double latitudes = 0;
    for (const GeoPoint& point : ring) latitudes += point.lat;
    const double pole = latitudes < 0 ? -90 : 90;
    // A copy, since push_back may move the ring's storage.
    const GeoPoint first = ring.front();
    ring.push_back({ring.back().lon, pole});
    ring.push_back({first.lon, pole});
  }
  return {west, east};
}

// Takes the rings by value, so the caller's own stay where they are for further copies.
std::vector<GeoRing> Shifted(std::vector<GeoRing> rings, double turn) {
  for (GeoRing& ring : rings) {
    for (GeoPoint& point : ring) point.lon += turn;
  }
  return rings;
}

}  // namespace

Area::Area(const std::vector<std::vector<GeoPoint>>& outlines,
           const std::vector<std::vector<GeoPoint>>& holes)
    : outlines_(Indexed(outlines)), holes_(Indexed(holes)) {
  for (std::size_t i = 0; i < outlines_.size(); ++i) {
    // Starts from the first outline, so the default bounds do not enter the union. Holes are left
    // out, as they can only take away.
    bounds_ = i == 0 ? outlines_[i].Bounds() : Joined(bounds_, outlines_[i].Bounds());
  }
}

// A hole cuts into all outlines of the area: a point in one is outside, whichever outline holds
// it.
bool Area::Contains(double lon, double lat) const {
  if (!bounds_.Holds(lon, lat)) return false;
  const auto holds = [lon, lat](const RingIndex& ring) { return ring.Contains(lon, lat); };
  return std::any_of(outlines_.begin(), outlines_.end(), holds) &&
         std::none_of(holes_.begin(), holes_.end(), holds);
}

// The edge of a hole counts as outline too.
bool Area::OutlineWithin(double lon, double lat, double metres) const {
  const auto near = [=](const RingIndex& ring) { return ring.OutlineWithin(lon, lat, metres); };
  return std::any_of(outlines_.begin(), outlines_.end(), near) ||
         std::any_of(holes_.begin(), holes_.end(), near);
}

void AreaSet::Add(Area area) {
  // Must run before the push, which ends areas_.empty(), and before the move, which gives area
  // away.
  bounds_ = areas_.empty() ? area.Bounds() : Joined(bounds_, area.Bounds());
  areas_.push_back(std::move(area));
  cell_start_.clear();
  cell_areas_.clear();
}

void AreaSet::Index() {
  constexpr int kLargestSide = 256;
  // About 16 cells per area: 100 areas give 40 x 40. The limit of 256 a side is met at 4096 areas;
  // an empty set still gets one cell.
  const int side = static_cast<int>(std::ceil(4 * std::sqrt(static_cast<double>(areas_.size()))));
  columns_ = rows_ = std::clamp(side, 1, kLargestSide);
  // The floor keeps the division below from dividing by zero when the bounds have no width.
  const double width = std::max((bounds_.east - bounds_.west) / columns_, 1e-9);
  const double height = std::max((bounds_.north - bounds_.south) / rows_, 1e-9);
  const auto column = [&](double lon) {
    // The east bound itself divides to columns_, one past the end, and is put into the last
    // column.
    return std::clamp(static_cast<int>((lon - bounds_.west) / width), 0, columns_ - 1);
  };
  const auto row = [&](double lat) {
    return std::clamp(static_cast<int>((lat - bounds_.south) / height), 0, rows_ - 1);
  };
  std::vector<std::vector<std::uint32_t>> cells(static_cast<std::size_t>(columns_) * rows_);
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    const DegreeBounds& area = areas_[i].Bounds();
    // An area is listed in each cell its bounds touch, so one cell is enough to find all
    // candidates for a point.
    for (int r = row(area.south); r <= row(area.north); ++r) {
      for (int c = column(area.west); c <= column(area.east); ++c) {
        cells[static_cast<std::size_t>(r) * columns_ + c].push_back(static_cast<std::uint32_t>(i));
      }
    }
  }
  // One entry more than there are cells, so the last cell has an end as well. Cells {0}, {}, {0,
  // 1} give starts 0, 1, 1, 3 and areas 0, 0, 1.
  cell_start_.assign(1, 0);
  cell_areas_.clear();
  for (const std::vector<std::uint32_t>& cell : cells) {
    cell_areas_.insert(cell_areas_.end(), cell.begin(), cell.end());
    cell_start_.push_back(static_cast<std::uint32_t>(cell_areas_.size()));
  }
}

void AreaSet::AddPolygon(std::vector<GeoRing> outlines, std::vector<GeoRing> holes) {
  double west = 0, east = 0;
  bool round_pole = false;
  for (std::vector<GeoRing>* rings : {&outlines, &holes}) {
    for (GeoRing& ring : *rings) {
      const std::size_t before = ring.size();
      const auto [ring_west, ring_east] = Unwrapped(ring);
      // Unwrapped lengthens a ring only when it closes it over a pole.
      round_pole = round_pole || ring.size() != before;
      west = std::min(west, ring_west);
      east = std::max(east, ring_east);
    }
  }
  // A ring from 179 to 181 is added again from -181 to -179, where a point at -179.5 finds it. One
  // round a pole may start at any longitude, so it is copied both ways.
  if (east > 180 || round_pole) Add(Area(Shifted(outlines, -360), Shifted(holes, -360)));
  if (west < -180 || round_pole) Add(Area(Shifted(outlines, 360), Shifted(holes, 360)));
  Add(Area(outlines, holes));
}

bool AreaSet::Contains(double lon, double lat) const {
  if (!bounds_.Holds(lon, lat)) return false;
  if (!cell_start_.empty()) {
    // Width, height and clamping must stay the same as in Index, or a point is looked up in
    // another cell than its areas were listed in.
    const double width = std::max((bounds_.east - bounds_.west) / columns_, 1e-9);
    const double height = std::max((bounds_.north - bounds_.south) / rows_, 1e-9);
    const int c = std::clamp(static_cast<int>((lon - bounds_.west) / width), 0, columns_ - 1);
    const int r = std::clamp(static_cast<int>((lat - bounds_.south) / height), 0, rows_ - 1);
    const std::size_t cell = static_cast<std::size_t>(r) * columns_ + c;
    for (std::uint32_t i = cell_start_[cell]; i < cell_start_[cell + 1]; ++i) {
      if (areas_[cell_areas_[i]].Contains(lon, lat)) return true;
    }
    return false;
  }
  return std::any_of(areas_.begin(), areas_.end(),
                     [lon, lat](const Area& area) { return area.Contains(lon, lat); });
}

bool AreaSet::OutlineWithin(double lon, double lat, double metres) const {
  // The grid is not used here, as an outline within reach may lie in a neighbouring cell. Grown
  // bounds spare most of the ring tests instead.
  if (!GrownBy(bounds_, metres).Holds(lon, lat)) return false;
  return std::any_of(areas_.begin(), areas_.end(), [=](const Area& area) {
    return GrownBy(area.Bounds(), metres).Holds(lon, lat) && area.OutlineWithin(lon, lat, metres);
  });
}

DegreeBounds GrownBy(const DegreeBounds& bounds, double metres) {
  const double lat_reach = metres / kMetresPerDegree;
  const double polar =
      std::min(90.0, std::max(std::abs(bounds.south), std::abs(bounds.north)) + lat_reach);
  const double across = std::cos(polar * std::numbers::pi / 180) * kMetresPerDegree;
  // Where the reach would pass 180 degrees it becomes a full turn, which also avoids dividing by
  // nearly 0 at a pole. For metres worth one degree of latitude and a north of 60, polar is 61,
  // its cosine 0.485 and the reach about 2.06 degrees.
  const double lon_reach = across < metres / 180 ? 360 : metres / across;
  return {bounds.west - lon_reach, bounds.south - lat_reach, bounds.east + lon_reach,
          bounds.north + lat_reach};
}
