// The POIs in view gathered on a grid fixed to the world: each cell's POIs
// are one cluster, drawn with its count, until they are few enough and far
// enough apart to be dots. A cell is a power-of-two share of the world's
// width, so the cells stay put as the map moves and halve at each step in:
// a cluster splits into at most four as one zooms in.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "map/map_pois.h"
#include "map/map_view.h"

// The least width of a cluster's cell, in pixels at scale 1.
inline constexpr double kClusterCellPixels = 56;

// How many of a cluster's POIs it knows by place: enough to tell whether
// they can be dots, and for the first names when pointed at.
inline constexpr int kClusterSample = 8;

struct PoiCluster {
  double x = 0;  // pixels: the mean of its POIs' positions in the view
  double y = 0;
  std::int64_t kept = 0;
  std::int64_t dropped = 0;
  std::array<std::uint32_t, kClusterSample> first{};  // its first places, in the POIs' order
  int known = 0;                                      // how many of first are set

  std::int64_t Count() const { return kept + dropped; }
  // What its marker shows, in the kept colour when any is kept: kept POIs
  // are drawn over dropped ones, so a marker never counts grey POIs in red.
  std::int64_t Shown() const { return kept > 0 ? kept : dropped; }
};

// The cell's size for a view: the smallest power-of-two share of the
// world's width that is at least min_pixels wide in the view.
double ClusterCellMetres(const MapView& view, double min_pixels);

// How many POIs are in view, each counted once across 180 degrees.
std::int64_t CountInView(const MapView& view, const MapPois& pois);

// Gathers a few POIs in view (far out, where they are few) into clusters on
// cells of at least cell_pixels. Keeps its memory between calls.
class PoiClustering {
 public:
  // Only the places listed (all of them in view).
  void GatherSome(const MapView& view, const MapPois& pois, const std::vector<std::uint32_t>& some,
                  double cell_pixels);

  const std::vector<PoiCluster>& Clusters() const { return clusters_; }
  std::int64_t Visible() const { return visible_; }

 private:
  struct Grid;
  void Start(const MapView& view, double cell_pixels);
  void Add(std::size_t place, double x, double y, bool dropped);
  void Finish();

  std::vector<PoiCluster> cells_;  // one per cell of the grid over the view
  std::vector<PoiCluster> clusters_;
  double cell_pixels_ = 1;
  double grid_left_ = 0;  // pixels: where column 0 starts
  double grid_top_ = 0;
  int columns_ = 0;
  int rows_ = 0;
  std::int64_t visible_ = 0;
};
