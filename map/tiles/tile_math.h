// The common XYZ tile grid: zoom z splits the Web Mercator square into 2^z x
// 2^z tiles, x from the antimeridian eastwards, y from the north edge
// (85.0511 degrees) southwards. The grid is defined in degrees; the project's
// Mercator uses its own sphere (record/mercator.h), so a tile is placed on the
// view through the longitudes and latitudes of its edges, never through the
// metres of another sphere.
#pragma once

#include <cstdint>
#include <vector>

#include "map/map_view.h"

struct TileKey {
  int z = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const TileKey&, const TileKey&) = default;
  friend auto operator<=>(const TileKey&, const TileKey&) = default;
};

inline constexpr int kMostTileZoom = 24;
inline constexpr int kTileSize = 256;  // pixels a tile is drawn at, at its own zoom

// The tile of zoom z that holds the place, clamped into the grid.
TileKey TileOfDegrees(int z, double longitude, double latitude);

// The longitude of a tile column's west edge and the latitude of a row's north
// edge (x = 2^z and y = 2^z give the east and south edges of the last ones).
double TileLongitude(int z, std::int64_t x);
double TileLatitude(int z, std::int64_t y);

// The tile's square in the project's Mercator metres.
MapBox TileBox(const TileKey& key);

// The zoom whose tiles come nearest the view's own pixels: a tile's pixel is
// never more than about 1.4 of the view's, so that lettering stays readable.
int TileZoomOf(const MapView& view);

// The tiles of zoom z that cover the view, rows from the middle outwards so
// that a loader asked for them in order fills the middle first. Across 180
// degrees x goes on below 0 or from 2^z: the tile of a copy of the world east
// or west, placed there and named by WrappedTile.
std::vector<TileKey> TilesInView(const MapView& view, int z);

// The tile of the grid that key, in whatever copy of the world, shows: x modulo 2^z.
TileKey WrappedTile(const TileKey& key);

// The tile of a coarser zoom that holds key.
TileKey ParentTile(const TileKey& key, int z);
