// What is drawn over the map: the Germany box, and the boxes at its edges
// (the title with the counts, the scale bar, the density layer's legend).
// Each box drawn returns where it is, for the graticule's labels to avoid.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "map/layers/drawing.h"
#include "map/map_renderer.h"
#include "map/map_text.h"

void DrawRegionBox(cairo_t* cairo, const MapView& view);

// The file's name and the counts in a box at the top left.
PixelRect DrawTitle(cairo_t* cairo, const MapScene& scene, std::int64_t visible);

// The scale bar at the bottom left, true at the latitude of the view's middle.
PixelRect DrawScaleBar(cairo_t* cairo, const MapView& view, MapLanguage language);

// The density layer's legend at the top right: the colours from one POI a
// pixel to the most, on the logarithmic scale the layer uses.
PixelRect DrawDensityLegend(cairo_t* cairo, const MapView& view, std::uint32_t most_kept,
                            std::uint32_t most_dropped, MapLanguage language);
