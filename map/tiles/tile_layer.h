// Raster tiles over the built-in basemap: what the loader has of the view's
// tiles, coarser ones scaled up where a tile has not come yet, and the
// source's credit at the bottom right.
#pragma once

#include <cairo.h>

#include "map/layers/drawing.h"
#include "map/map_view.h"
#include "map/tiles/tile_loader.h"

// The tiles a view shows from source: none below its zoom range, its finest
// zoom's scaled up beyond it. scale is device pixels per tile pixel (2 on a
// HiDPI screen), so that the lettering of the tiles keeps its size.
std::vector<TileKey> TilesOfView(const MapView& view, const TileSource& source, double scale = 1);

// Asks the loader for the view's tiles and draws those it has; false when it had none.
bool DrawTileLayer(cairo_t* cairo, const MapView& view, TileLoader& tiles, double scale = 1);

// The source's credit in a box at the bottom right; an empty box when there is none.
PixelRect DrawAttribution(cairo_t* cairo, const MapView& view, const TileSource& source,
                          double scale = 1);
