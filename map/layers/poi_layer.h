// The POIs: clusters with their counts on a grid fixed to the world, which
// split as one zooms in, and dots where a cluster's few POIs no longer
// overlap; far out, with many in view, the counts per pixel coloured on a
// logarithmic scale. Names beside the dots while few are in view; the one
// the pointer points at, and the record a view pass shows.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/layers/cluster_levels.h"
#include "map/layers/cluster_markers.h"
#include "map/layers/drawing.h"
#include "map/layers/poi_clusters.h"
#include "map/map_pois.h"
#include "map/map_view.h"

// From this scale out, many POIs in view are a density layer, not clusters.
inline constexpr double kDensityMetresPerPixel = 10000;
// Up to this many dots in view get their names.
inline constexpr std::size_t kMostNames = 400;

// A cluster as drawn, for the pointer to find.
struct DrawnCluster {
  PoiCluster cluster;
  double radius;  // pixels
};

class PoiLayer {
 public:
  PoiLayer() = default;
  ~PoiLayer();
  PoiLayer(const PoiLayer&) = delete;
  PoiLayer& operator=(const PoiLayer&) = delete;

  // Draws pois, when there are any, and counts what is in view; scale sizes
  // the dots and lettering (the device's pixels per pixel). The clusters come
  // from shared, which is told the level wanted when it lacks it; without
  // it, they are computed here.
  void Draw(cairo_t* cairo, const MapView& view, const MapPois* pois, double scale = 1,
            ClusterCache* shared = nullptr);
  // Writes the names beside the dots of the last Draw, where they cover
  // neither each other nor a dot, a cluster or one of taken.
  void DrawNames(cairo_t* cairo, const MapView& view, const MapPois& pois,
                 const std::vector<PixelRect>& taken);
  // Makes the memory of a view of this size ready beforehand.
  void Reserve(int width, int height);

  // How the last Draw showed the POIs; the most are 0 without the density layer.
  std::int64_t VisibleCount() const { return visible_; }
  bool DrewDensity() const { return density_drawn_; }
  std::uint32_t MostKeptInAPixel() const { return most_kept_; }
  std::uint32_t MostDroppedInAPixel() const { return most_dropped_; }
  // What the last Draw showed: the places drawn as dots, and the clusters.
  const std::vector<std::uint32_t>& Dots() const { return dots_; }
  const std::vector<DrawnCluster>& DrawnClusters() const { return drawn_clusters_; }

 private:
  void CountVisible(const MapView& view, const MapPois& pois);
  // Far out, or while no level of clusters is there: the density layer, or
  // the few POIs in view gathered for the view.
  void DrawFar(cairo_t* cairo, const MapView& view, const MapPois& pois);
  const ClusterLevel* LevelFor(const MapView& view, const MapPois& pois, ClusterCache* shared);
  void DrawClusters(cairo_t* cairo, const MapView& view, const MapPois& pois,
                    const std::vector<PoiCluster>& clusters);
  void DrawDots(cairo_t* cairo, const MapView& view, const MapPois& pois);
  void DrawDensity(cairo_t* cairo, const MapView& view);
  cairo_surface_t* DotImage(bool dropped);
  cairo_surface_t* DensityImage(int width, int height);

  // Per pixel of the view, the POIs in it that the filter keeps and drops.
  std::vector<std::uint32_t> kept_counts_;
  std::vector<std::uint32_t> dropped_counts_;
  std::uint32_t most_kept_ = 0;
  std::uint32_t most_dropped_ = 0;
  // Which POIs are in view, while they are few enough for dots.
  std::vector<std::uint32_t> few_visible_;
  std::int64_t visible_ = 0;
  bool density_drawn_ = false;
  double scale_ = 1;
  PoiClustering clustering_;
  std::vector<PoiCluster> in_view_;  // of a level of clusters
  // The levels of a picture's POIs, computed as drawn.
  ClusterCache own_levels_;
  const MapPlace* own_places_ = nullptr;
  std::size_t own_count_ = 0;
  std::vector<std::uint32_t> dots_;
  std::vector<DrawnCluster> drawn_clusters_;
  ClusterMarkers markers_;
  std::vector<std::uint32_t> blob_rows_;  // the density's counts widened to blobs
  cairo_surface_t* density_image_ = nullptr;
  cairo_surface_t* dot_images_[2] = {nullptr, nullptr};  // kept, dropped, at dot_scale_
  double dot_scale_ = 0;
};

// A ring around the POI at place; nothing for a place pois does not have.
void DrawHighlight(cairo_t* cairo, const MapView& view, const MapPois& pois, std::size_t place,
                   double scale = 1);

// A ring with four ticks around the marked point.
void DrawMark(cairo_t* cairo, const MapView& view, MapPoint marked, double scale = 1);

// The ring a selected POI gets: thicker than the pointer's.
void DrawSelection(cairo_t* cairo, const MapView& view, const MapPois& pois, std::size_t place,
                   double scale = 1);

// The density layer's colours, from one POI a pixel (share 0) to the most (share 1).
std::uint32_t ViridisAt(double share);
std::uint32_t DroppedGreyAt(double share);
