// A cluster's marker: a disc with its count. In a picture of pixels each
// marker is drawn once and then copied, many times faster than a circle and
// its lettering drawn anew for each cluster in every frame of a drag.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <unordered_map>

#include "map/layers/poi_clusters.h"

class ClusterMarkers {
 public:
  ClusterMarkers() = default;
  ~ClusterMarkers();
  ClusterMarkers(const ClusterMarkers&) = delete;
  ClusterMarkers& operator=(const ClusterMarkers&) = delete;

  // The marker of radius pixels, its lines and lettering at scale, centred on the cluster.
  void Draw(cairo_t* cairo, const PoiCluster& cluster, double radius, double scale);

 private:
  cairo_surface_t* Image(const PoiCluster& cluster, double radius, double scale);
  void Forget();

  std::unordered_map<std::uint64_t, cairo_surface_t*> images_;  // by count and colour
  double scale_ = 0;
};
