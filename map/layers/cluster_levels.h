// The clusters of every POI at one level of the grid fixed to the world,
// computed once and looked up for each view: panning reuses them, and the
// window computes them beside its thread. Level k has 2^k x 2^k cells of
// kWorldWidth / 2^k; a cluster's marker is the mean of its POIs, and two
// neighbouring clusters whose markers would overlap are one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "map/layers/poi_clusters.h"
#include "map/map_pois.h"
#include "map/map_view.h"

// What a level is computed from: the first count places (and their filter marks).
struct ClusterPlaces {
  const MapPlace* places = nullptr;
  const std::uint8_t* dropped = nullptr;  // null without a filter
  std::size_t count = 0;
};
ClusterPlaces PlacesOf(const MapPois& pois);

// The places of POIs copied, for a level to be computed from on a thread of
// its own while the POIs themselves may be put in another order.
struct ClusterPlacesCopy {
  std::vector<MapPlace> places;
  std::vector<std::uint8_t> dropped;

  ClusterPlaces Places() const;
};

struct ClusterLevel {
  struct Cluster {
    float x, y;  // Mercator metres: the mean of its POIs (east of 180 degrees when merged across)
    std::uint32_t kept, dropped;
    std::uint32_t first_at;  // its first places, in the POIs' order, in members
    std::uint32_t known;
  };
  int level = 0;
  std::size_t covered = 0;  // computed over places [0, covered)
  // Per cluster its home cell, row (from the north) << 32 | column, ascending.
  std::vector<std::uint64_t> cells;
  std::vector<Cluster> clusters;
  std::vector<std::uint32_t> members;

  std::size_t Bytes() const;
};

// The level whose cells are the smallest at least cell_pixels wide in view.
int ClusterLevelOf(const MapView& view, double cell_pixels);

// Every placed POI in exactly one cluster; nothing when stop was asked for.
std::optional<ClusterLevel> ComputeClusterLevel(ClusterPlaces places, int level,
                                                std::stop_token stop = {});

// Appends the clusters whose home cells are in view or next to it, in view's
// pixels, once per copy of the world in view.
void ClustersInView(const ClusterLevel& level, const MapView& view, std::vector<PoiCluster>& out);

// The levels computed for one set of POIs, the most recently used kept
// within a memory budget. The window fills it beside its thread; a picture
// computes what it draws.
class ClusterCache {
 public:
  // What these give stays valid until the cache is next called.
  // The level computed over count places, or null.
  const ClusterLevel* Current(int level, std::size_t count);
  // Of the levels there at most as fine as level, the finest, whatever it
  // covers; null when there is none. (A finer one would draw many times the
  // markers of the view's own level.)
  const ClusterLevel* Nearest(int level);
  void Put(ClusterLevel level);
  void Clear();

  // The level a draw wanted and did not find current, for the window to compute.
  std::optional<int> wanted;

 private:
  const ClusterLevel* Used(std::size_t at);
  std::vector<ClusterLevel> levels_;  // the most recently used last
};

// A cluster's marker radius in pixels at scale 1, by the count's digits.
double ClusterRadius(std::int64_t count);
