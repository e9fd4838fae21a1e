#include "map/layers/cluster_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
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
  auto jitter = [&random] {
    random = random * 1664525u + 1013904223u;
    return (random >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 0; i < 140; ++i) {
    for (int j = 0; j < 140; ++j) {
      const double longitude = -5 + 30 * std::pow(i / 140.0, 1.5) + 0.1 * jitter();
      const double latitude = 40 + 20 * std::pow(j / 140.0, 1.5) + 0.1 * jitter();
      pois.places.push_back(PlaceOf(longitude, latitude));
    }
  }
  for (int i = 0; i < 5; ++i) pois.places.push_back({NAN, NAN});
  return pois;
}

struct CellOfReference {
  std::int64_t count = 0;
  double x = 0, y = 0;  // metres: sums, then means
  std::vector<std::uint32_t> first;
};

// The level's cells the slow way: each place's cell by its own arithmetic, one map.
std::map<std::pair<std::int64_t, std::int64_t>, CellOfReference> ReferenceCells(const MapPois& pois,
                                                                                int level) {
  const double cell = kWorldWidth / std::pow(2.0, level);
  std::map<std::pair<std::int64_t, std::int64_t>, CellOfReference> cells;
  for (std::size_t i = 0; i < pois.places.size(); ++i) {
    const MapPlace place = pois.places[i];
    if (std::isnan(place.x)) continue;
    const auto row = static_cast<std::int64_t>(std::floor((kHalfWorld - place.y) / cell));
    const auto column = static_cast<std::int64_t>(std::floor((place.x + kHalfWorld) / cell));
    CellOfReference& found = cells[{row, column}];
    ++found.count;
    found.x += place.x;
    found.y += place.y;
    if (found.first.size() < kClusterSample) found.first.push_back(std::uint32_t(i));
  }
  for (auto& [key, found] : cells) {
    found.x /= found.count;
    found.y /= found.count;
  }
  return cells;
}

MapView ViewAt(double longitude, double latitude, double metres_per_pixel) {
  return {MetresOfDegrees(longitude, latitude), metres_per_pixel, kWidth, kHeight};
}

TEST(ClusterLevels, ALevelLookedUpForAnyViewIsTheFreshGatheringOfItsCells) {
  const MapPois pois = EuropePois();
  MapView view = ViewAt(8, 48, 900);
  const int level = ClusterLevelOf(view, kClusterCellPixels);
  const double cell = kWorldWidth / std::pow(2.0, level);
  ClusterCache cache;
  cache.Put(*ComputeClusterLevel(PlacesOf(pois), level));
  const auto reference = ReferenceCells(pois, level);
  // Panned from France to Poland, the cached level serves every view. (Inside
  // the POIs' bounds: there no neighbours' markers come near enough to be one.)
  for (const auto& [longitude, latitude] : {std::pair{3.0, 46.0}, {10.5, 50.0}, {18.0, 54.0}}) {
    view.centre = MetresOfDegrees(longitude, latitude);
    const ClusterLevel* cached = cache.Current(level, pois.places.size());
    ASSERT_NE(cached, nullptr);
    std::vector<PoiCluster> clusters;
    ClustersInView(*cached, view, clusters);
    // Every cell in view or next to it, each once, with its mean and its first places.
    const MapBox box = VisibleBox(view);
    std::size_t expected = 0;
    for (const auto& [key, found] : reference) {
      const double cell_left = key.second * cell - kHalfWorld;
      const double cell_top = kHalfWorld - key.first * cell;
      if (cell_left + cell < box.left - cell || cell_left > box.right + cell ||
          cell_top < box.bottom - cell || cell_top - cell > box.top + cell) {
        continue;
      }
      ++expected;
      const MapPoint pixel = ToPixel(view, {found.x, found.y});
      int matches = 0;
      for (const PoiCluster& cluster : clusters) {
        if (std::abs(cluster.x - pixel.x) > 0.01 || std::abs(cluster.y - pixel.y) > 0.01) continue;
        ++matches;
        EXPECT_EQ(cluster.Count(), found.count);
        EXPECT_EQ(std::vector<std::uint32_t>(cluster.first.begin(),
                                             cluster.first.begin() + cluster.known),
                  found.first);
      }
      EXPECT_EQ(matches, 1) << longitude << ": cell " << key.first << ", " << key.second;
    }
    EXPECT_EQ(clusters.size(), expected) << longitude;
    EXPECT_GT(expected, 20u) << longitude;
  }
}

TEST(ClusterLevels, CountsOfTheClustersInAViewOnCellEdgesAddUpToThePoisInIt) {
  const MapPois pois = EuropePois();
  // Cells of 64 pixels, the view's edges on cell edges.
  const int level = 10;
  const double cell = kWorldWidth / std::pow(2.0, level);
  MapView view{{}, cell / 64, 64 * 20, 64 * 12};
  const MapPoint corner = MetresOfDegrees(-4, 41);
  view.centre = {(std::floor((corner.x + kHalfWorld) / cell) + 10) * cell - kHalfWorld,
                 kHalfWorld - (std::floor((kHalfWorld - corner.y) / cell) + 6) * cell};
  ASSERT_EQ(ClusterLevelOf(view, kClusterCellPixels), level);
  std::vector<PoiCluster> clusters;
  ClustersInView(*ComputeClusterLevel(PlacesOf(pois), level), view, clusters);
  std::int64_t in_view = 0;
  for (const PoiCluster& cluster : clusters) {
    if (cluster.x >= 0 && cluster.x < view.width && cluster.y >= 0 && cluster.y < view.height) {
      in_view += cluster.Count();
    }
  }
  EXPECT_EQ(in_view, CountInView(view, pois));
  EXPECT_GT(in_view, 1000);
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
    const bool west_of_180 = cluster.Count() == 30;
    EXPECT_EQ(cluster.x < kWidth / 2.0, west_of_180) << cluster.x;
    EXPECT_NEAR(std::abs(cluster.x - kWidth / 2.0), 0.5 * 111195 / 400, 6);
  }
}

TEST(ClusterLevels, NeighboursWhoseMarkersWouldOverlapAreOneAtTheirMean) {
  // 60 and 40 POIs a few metres either side of a cell edge.
  const int level = 10;
  const double cell = kWorldWidth / std::pow(2.0, level);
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
  EXPECT_NEAR(one.x, edge - 2000 * 0.6 + 2000 * 0.4, 1);
  // The larger keeps its cell; the first places are those of both.
  EXPECT_EQ(merged.cells[0] & 0xffffffffu, 529u);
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
  first_batch.count /= 2;
  ClusterCache cache;
  cache.Put(*ComputeClusterLevel(first_batch, 9));
  EXPECT_EQ(cache.Current(9, pois.places.size()), nullptr);
  EXPECT_EQ(cache.Current(9, first_batch.count)->covered, first_batch.count);
  EXPECT_EQ(cache.Nearest(11)->level, 9);
  cache.Put(*ComputeClusterLevel(PlacesOf(pois), 9));
  EXPECT_EQ(cache.Nearest(9)->covered, pois.places.size());
  // A finer level does not stand in for a coarser one.
  cache.Put(*ComputeClusterLevel(PlacesOf(pois), 12));
  EXPECT_EQ(cache.Nearest(11)->level, 9);
  EXPECT_EQ(cache.Nearest(13)->level, 12);
  EXPECT_EQ(cache.Nearest(8), nullptr);

  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(ComputeClusterLevel(PlacesOf(pois), 9, stop.get_token()));
}

}  // namespace
