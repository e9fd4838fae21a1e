/*
 * Checks how POIs are grouped into map clusters, level by level. Made-up places go through
 * ComputeClusterLevel, whose cells and clusters are compared with a slow reference built from
 * maps. ClustersInView then picks and places the clusters for a view, and ClusterCache keeps
 * computed levels for reuse. Expected values are worked out here from the grid itself: at a level
 * the world is 2^level cells wide, and each cell is split into 4 by 4 sixteenths.
 */
#include "map/layers/cluster_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

MapPlace PlaceOf(double longitude, double latitude) {
  const MapPoint metres = MetresOfDegrees(longitude, latitude);
  return {static_cast<float>(metres.x), static_cast<float>(metres.y)};
}

// About 20,000 POIs over Europe, denser in the south west, each a little off
// its lattice point (a fixed linear congruential sequence), and a few
// without a place.
MapPois EuropePois() {
  MapPois pois;
  std::uint32_t random = 12345;
  // Takes the upper 24 bits as a fraction and shifts it to -0.5 up to 0.5, so a POI moves at most
  // 0.05 degrees. The unsigned product wraps at 32 bits, which is defined, and the fixed start
  // gives the same places on each run.
  auto jitter = [&random] {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0; i < 140; ++i) {
    for (int j = 0; j < 140; ++j) {
      // The power of 1.5 crowds the low end: i = 70, half way, gives about 5.6 degrees rather than
      // 10.
      const double longitude = -5 + 30 * std::pow(i / 140.0, 1.5) + 0.1 * jitter();
      const double latitude = 40 + 20 * std::pow(j / 140.0, 1.5) + 0.1 * jitter();
      pois.places.push_back(PlaceOf(longitude, latitude));
    }
  }
  // They come last, so the indices of the placed POIs stay 0 to 19599.
  for (int i = 0; i < 5; ++i) pois.places.push_back({NAN, NAN});
  return pois;
}

struct Sums {
  std::int64_t count = 0;
  double x = 0, y = 0;
};

// One cell of the reference: its count, the sums of each sixteenth that holds a place, and the
// indices of its first places.
struct CellOfReference {
  std::int64_t count = 0;
  std::map<std::pair<std::int64_t, std::int64_t>, Sums> sixteenths;
  std::vector<std::uint32_t> first;

  // The mean of the busiest sixteenth, the first of equals in row and column order.
  MapPoint Marker() const {
    const Sums* busiest = nullptr;
    for (const auto& [key, sums] : sixteenths) {
      // Strictly greater keeps the earliest of equals, since the map is ordered by row, then
      // column. The pointer is never null at the end, because ReferenceCells makes a cell only
      // together with its first place.
      if (busiest == nullptr || sums.count > busiest->count) busiest = &sums;
    }
    return {busiest->x / busiest->count, busiest->y / busiest->count};
  }
};

using CellKeys = std::pair<std::int64_t, std::int64_t>;  // row, column

// The level's cells the slow way: each place's cell by its own arithmetic, maps.
std::map<CellKeys, CellOfReference> ReferenceCells(const MapPois& pois, int level) {
  // Two levels finer than the cells, so four sixteenths span a cell's side and dividing by 4 finds
  // the cell: sixteenth row 1201 is in cell row 300.
  const double sixteenth = kWorldWidth / std::pow(2.0, level + 2);
  std::map<CellKeys, CellOfReference> cells;
  for (std::size_t i = 0; i < pois.places.size(); ++i) {
    const MapPlace place = pois.places[i];
    // Has to come before the casts, as converting NaN to an integer is undefined.
    if (std::isnan(place.x)) continue;
    // Rows count down from the north edge, columns eastwards from the west edge.
    const auto row = static_cast<std::int64_t>(std::floor((kHalfWorld - place.y) / sixteenth));
    const auto column = static_cast<std::int64_t>(std::floor((place.x + kHalfWorld) / sixteenth));
    CellOfReference& found = cells[{row / 4, column / 4}];
    ++found.count;
    Sums& part = found.sixteenths[{row, column}];
    ++part.count;
    part.x += place.x;
    part.y += place.y;
    if (found.first.size() < kClusterSample) found.first.push_back(std::uint32_t(i));
  }
  return cells;
}

// The row fills the upper 32 bits and the column the lower, so cells sorted by number run by row,
// then column.
CellKeys KeysOf(std::uint64_t cell) {
  return {std::int64_t(cell >> 32), std::int64_t(cell & 0xffffffffu)};
}

MapView ViewAt(double longitude, double latitude, double metres_per_pixel) {
  return {MetresOfDegrees(longitude, latitude), metres_per_pixel, kWidth, kHeight};
}

TEST(ClusterLevels, EachCellIsAClusterAtItsBusiestSixteenthOrPartOfItsNeighbours) {
  const MapPois pois = EuropePois();
  std::size_t merged_anywhere = 0;
  for (const int level : {7, 9, 11}) {
    const ClusterLevel computed = *ComputeClusterLevel(PlacesOf(pois), level);
    const auto reference = ReferenceCells(pois, level);
    std::int64_t total = 0;
    std::size_t merged = 0;
    for (std::size_t at = 0; at < computed.cells.size(); ++at) {
      const ClusterLevel::Cluster& cluster = computed.clusters[at];
      const CellKeys home = KeysOf(computed.cells[at]);
      total += cluster.kept;
      ASSERT_TRUE(reference.contains(home)) << level;
      const CellOfReference& found = reference.at(home);
      // A merge adds at least one POI, so an equal count means that the cell stands alone and must
      // match the reference exactly.
      if (cluster.kept == found.count) {
        EXPECT_NEAR(cluster.x, found.Marker().x, 1) << level;
        EXPECT_NEAR(cluster.y, found.Marker().y, 1) << level;
        EXPECT_EQ(
            std::vector<std::uint32_t>(computed.members.begin() + cluster.first_at,
                                       computed.members.begin() + cluster.first_at + cluster.known),
            found.first);
        continue;
      }
      // Merged: what it has beyond its cell is of neighbours that are no cluster of their own.
      ++merged;
      std::int64_t neighbours = 0;
      for (const auto& [key, other] : reference) {
        const bool next_to = key != home && std::abs(key.first - home.first) <= 1 &&
                             std::abs(key.second - home.second) <= 1;
        const std::uint64_t cell = std::uint64_t(key.first) << 32 | std::uint64_t(key.second);
        // The search relies on the level's cells being in ascending order. A neighbour not found
        // there has no cluster of its own, so its POIs went into some cluster nearby, perhaps not
        // this one; hence only an upper bound below.
        if (next_to && !std::binary_search(computed.cells.begin(), computed.cells.end(), cell)) {
          neighbours += other.count;
        }
      }
      EXPECT_GT(std::int64_t(cluster.kept), found.count) << level;
      EXPECT_LE(std::int64_t(cluster.kept), found.count + neighbours) << level;
    }
    // Merging may neither lose a POI nor count it twice; the 5 are those without a place.
    EXPECT_EQ(total, std::int64_t(pois.places.size()) - 5) << level;
    merged_anywhere += merged;
  }
  EXPECT_GT(merged_anywhere, 0u);  // so that the merged ones were looked at
}

TEST(ClusterLevels, AViewHasTheClustersOfItsCellsAndOfTheCellsAroundIt) {
  const MapPois pois = EuropePois();
  MapView view = ViewAt(8, 48, 900);
  const int level = ClusterLevelOf(view, kClusterCellPixels);
  const double cell = kWorldWidth / std::pow(2.0, level);
  ClusterCache cache;
  cache.Put(*ComputeClusterLevel(PlacesOf(pois), level));
  // Panned from Spain to Poland, the level computed once serves every view.
  for (const auto& [longitude, latitude] : {std::pair{-3.0, 41.0}, {8.0, 48.0}, {21.0, 57.0}}) {
    view.centre = MetresOfDegrees(longitude, latitude);
    const ClusterLevel* cached = cache.Current(level, pois.places.size());
    ASSERT_NE(cached, nullptr);
    std::vector<PoiCluster> clusters;
    ClustersInView(*cached, view, clusters);
    // A multiset, since two clusters may share both count and pixel column.
    std::multiset<std::pair<std::int64_t, std::int64_t>> expected;  // count, pixel column
    const MapBox box = VisibleBox(view);
    for (std::size_t at = 0; at < cached->cells.size(); ++at) {
      const auto [row, column] = KeysOf(cached->cells[at]);
      const double left = column * cell - kHalfWorld;
      const double top = kHalfWorld - row * cell;
      // Keeps the cells that touch the view widened by one cell on each side. With cells of 100
      // and the view's left at 0, a cell from -200 to -100 still counts, while one from -201 does
      // not.
      if (left + cell < box.left - cell || left > box.right + cell || top < box.bottom - cell ||
          top - cell > box.top + cell) {
        continue;
      }
      const ClusterLevel::Cluster& cluster = cached->clusters[at];
      expected.insert({cluster.kept, std::llround(ToPixel(view, {cluster.x, cluster.y}).x)});
    }
    std::multiset<std::pair<std::int64_t, std::int64_t>> found;
    for (const PoiCluster& cluster : clusters) {
      found.insert({cluster.Count(), std::llround(cluster.x)});
    }
    EXPECT_EQ(found, expected) << longitude;
    EXPECT_GT(found.size(), 20u) << longitude;
  }
}

TEST(ClusterLevels, CountsOfTheClustersInAViewAddUpToThePoisInIt) {
  // Europe's POIs all in view, and others far beyond it.
  MapPois pois = EuropePois();
  // From 70 to 75 degrees west, while the view below reaches only about 29 degrees either side of
  // 10 east.
  for (int i = 0; i < 500; ++i) pois.places.push_back(PlaceOf(-70 - i * 0.01, 40 + i * 0.01));
  const MapView view{
      {MetresOfDegrees(10, 0).x, (MetresOfDegrees(0, 40).y + MetresOfDegrees(0, 60).y) / 2},
      5000,
      kWidth,
      kHeight};
  std::vector<PoiCluster> clusters;
  ClustersInView(*ComputeClusterLevel(PlacesOf(pois), ClusterLevelOf(view, kClusterCellPixels)),
                 view, clusters);
  std::int64_t in_view = 0;
  for (const PoiCluster& cluster : clusters) {
    // ClustersInView also returns clusters from just outside, so only markers within the view's
    // pixels are summed.
    if (cluster.x >= 0 && cluster.x < view.width && cluster.y >= 0 && cluster.y < view.height) {
      in_view += cluster.Count();
    }
  }
  EXPECT_EQ(CountInView(view, pois), 140 * 140);
  EXPECT_EQ(in_view, 140 * 140);
}

TEST(ClusterLevels, AcrossTheAntimeridianBothSidesAreInTheirPlace) {
  MapPois pois;
  for (int i = 0; i < 30; ++i) pois.places.push_back(PlaceOf(179.5 + i * 0.001, 60));
  for (int i = 0; i < 20; ++i) pois.places.push_back(PlaceOf(-179.5 - i * 0.001, 60));
  const MapView view = ViewAt(180, 60, 400);
  std::vector<PoiCluster> clusters;
  ClustersInView(*ComputeClusterLevel(PlacesOf(pois), ClusterLevelOf(view, kClusterCellPixels)),
                 view, clusters);
  ASSERT_EQ(clusters.size(), 2u);
  for (const PoiCluster& cluster : clusters) {
    // The counts tell the sides apart: the 30 at 179.5 belong left of the middle, and the 20 at
    // -179.5 right of it, although their x is at the other end of the world.
    const bool west_of_180 = cluster.Count() == 30;
    EXPECT_EQ(cluster.x < kWidth / 2.0, west_of_180) << cluster.x;
    // Half a degree is about 139 pixels at 400 metres each. The POIs spread up to 8 pixels towards
    // the middle, which pulls the mean in by about 4.
    EXPECT_NEAR(std::abs(cluster.x - kWidth / 2.0), 0.5 * 111195 / 400, 6);
  }
}

TEST(ClusterLevels, NeighboursWhoseMarkersWouldOverlapAreOneAtTheirMean) {
  // 60 and 40 POIs a few metres either side of a cell edge.
  const int level = 10;
  const double cell = kWorldWidth / std::pow(2.0, level);
  // The left edge of column 530, at mid-height of row 300, so the POIs fall into columns 529 and
  // 530 of one row.
  const double edge = 530 * cell - kHalfWorld;
  const double y = kHalfWorld - 300.5 * cell;
  MapPois pois;
  for (int i = 0; i < 100; ++i) {
    const double x = i % 5 < 3 ? edge - 2000 : edge + 2000;
    pois.places.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  const ClusterLevel merged = *ComputeClusterLevel(PlacesOf(pois), level);
  ASSERT_EQ(merged.clusters.size(), 1u);
  const ClusterLevel::Cluster& one = merged.clusters[0];
  EXPECT_EQ(one.kept, 100u);
  // Weighted by count, 400 metres west of the edge.
  EXPECT_NEAR(one.x, edge - 2000 * 0.6 + 2000 * 0.4, 1);
  // The larger keeps its cell; the first places are those of both.
  EXPECT_EQ(merged.cells[0] & 0xffffffffu, 529u);
  // The two samples are merged by index: 3 and 4 come from the smaller cell, the others from the
  // larger.
  EXPECT_EQ(std::vector<std::uint32_t>(merged.members.begin() + one.first_at,
                                       merged.members.begin() + one.first_at + one.known),
            (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Far apart in the same two cells, they stay two.
  pois.places.clear();
  for (int i = 0; i < 100; ++i) {
    const double x = i % 5 < 3 ? edge - cell / 2 : edge + cell / 2;
    pois.places.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  EXPECT_EQ(ComputeClusterLevel(PlacesOf(pois), level)->clusters.size(), 2u);
}

TEST(ClusterCache, ALevelOfFewerPoisOnlyStandsInUntilItIsComputedAgain) {
  MapPois pois = EuropePois();
  ClusterPlaces first_batch = PlacesOf(pois);
  // Stands for a level computed when only the first 9802 of the 19605 places were there.
  first_batch.count /= 2;
  ClusterCache cache;
  cache.Put(*ComputeClusterLevel(first_batch, 9));
  // Current insists on the full count, while Nearest also accepts a level that covers fewer.
  EXPECT_EQ(cache.Current(9, pois.places.size()), nullptr);
  EXPECT_EQ(cache.Current(9, first_batch.count)->covered, first_batch.count);
  EXPECT_EQ(cache.Nearest(11)->level, 9);
  // Putting the same level again replaces the one of fewer POIs.
  cache.Put(*ComputeClusterLevel(PlacesOf(pois), 9));
  EXPECT_EQ(cache.Nearest(9)->covered, pois.places.size());
  // A finer level does not stand in for a coarser one.
  cache.Put(*ComputeClusterLevel(PlacesOf(pois), 12));
  EXPECT_EQ(cache.Nearest(11)->level, 9);
  EXPECT_EQ(cache.Nearest(13)->level, 12);
  EXPECT_EQ(cache.Nearest(8), nullptr);

  std::stop_source stop;
  stop.request_stop();
  // A stopped computation gives an empty result, so a caller that passes a token must check before
  // using it.
  EXPECT_FALSE(ComputeClusterLevel(PlacesOf(pois), 9, stop.get_token()));
}

}  // namespace
