// The lines of latitude and longitude at a round step for the scale, and
// their degrees at the image's left and bottom edges.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "map/layers/drawing.h"
#include "map/map_text.h"
#include "map/map_view.h"

struct GraticuleLabel {
  std::string text;
  double x, y;  // where it is anchored
  bool longitude;
};

// Draws the lines and returns their labels, which are written last, around
// the boxes drawn over the map.
std::vector<GraticuleLabel> DrawGraticuleLines(cairo_t* cairo, const MapView& view,
                                               MapLanguage language, double scale = 1);

// Writes each label at its line's end unless it would cover a box or the label
// before it; returns where the labels went.
std::vector<PixelRect> DrawGraticuleLabels(cairo_t* cairo,
                                           const std::vector<GraticuleLabel>& labels,
                                           const std::vector<PixelRect>& boxes,
                                           const MapView& view);
