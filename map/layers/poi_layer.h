// The POIs: a dot for each while few are in view, else the counts per pixel
// coloured on a logarithmic scale; the one the pointer points at, and the
// record a view pass shows.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/map_pois.h"
#include "map/map_view.h"

class PoiLayer {
 public:
  PoiLayer() = default;
  ~PoiLayer();
  PoiLayer(const PoiLayer&) = delete;
  PoiLayer& operator=(const PoiLayer&) = delete;

  // Draws pois, when there are any, and counts what is in view.
  void Draw(cairo_t* cairo, const MapView& view, const MapPois* pois);
  // Makes the memory of a view of this size ready beforehand.
  void Reserve(int width, int height);

  // How the last Draw showed the POIs; the most are 0 without the density layer.
  std::int64_t VisibleCount() const { return visible_; }
  bool DrewDensity() const { return density_drawn_; }
  std::uint32_t MostKeptInAPixel() const { return most_kept_; }
  std::uint32_t MostDroppedInAPixel() const { return most_dropped_; }

 private:
  void CountVisible(const MapView& view, const MapPois& pois);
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
  cairo_surface_t* density_image_ = nullptr;
  cairo_surface_t* dot_images_[2] = {nullptr, nullptr};  // kept, dropped
};

// A ring around the POI at place; nothing for a place pois does not have.
void DrawHighlight(cairo_t* cairo, const MapView& view, const MapPois& pois, std::size_t place);

// A ring with four ticks around the marked point.
void DrawMark(cairo_t* cairo, const MapView& view, MapPoint marked);

// The density layer's colours, from one POI a pixel (share 0) to the most (share 1).
std::uint32_t ViridisAt(double share);
std::uint32_t DroppedGreyAt(double share);
