// The bottom layer of every map: the sea, and over it the scene's land,
// borders and coasts, or a picture of them drawn for another view.
#pragma once

#include <cairo.h>

#include "map/map_renderer.h"

void DrawBasemapLayer(cairo_t* cairo, const MapView& view, const MapScene& scene);
