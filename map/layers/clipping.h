// Lines and rings of Mercator points added to Cairo's path in pixels, cut to
// the image and a little around it. Cairo's coordinates are fixed-point and
// overflow far outside the image when the view is zoomed in close.
#pragma once

#include <cairo.h>

#include <vector>

#include "map/layers/drawing.h"
#include "map/map_view.h"

// Reused between lines, so that drawing a basemap allocates nothing after the first frame.
struct LineScratch {
  std::vector<MapPoint> pixels;
  std::vector<MapPoint> spare;
};

// The image and a margin around it wide enough that no cut edge shows.
PixelRect GuardRect(const MapView& view);

// A ring (closed, its box around it) as a subpath of what of it lies inside
// guard; nothing for a ring outside it or smaller than half a pixel.
void AppendClippedPolygon(cairo_t* cairo, const std::vector<MapPoint>& ring, const MapBox& box,
                          const MapView& view, const PixelRect& guard, LineScratch& scratch);

// A line (open, its box around it) as the subpaths of its pieces inside guard.
void AppendClippedPolyline(cairo_t* cairo, const std::vector<MapPoint>& points, const MapBox& box,
                           const MapView& view, const PixelRect& guard, LineScratch& scratch);
