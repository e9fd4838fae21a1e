/*
 * Converts between tile keys, degrees and the view's metres, without any shared state. TileBox
 * goes from a key through degrees to metres; TilesInView goes the other way for the corners of the
 * view, lists the keys between them and sorts them by the boxes TileBox gives. Its columns may lie
 * outside the grid, so they pass through WrappedTile before they name a tile to load.
 */
#include "map/tiles/tile_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// z must be from 0 to 62 for the shift to fit.
std::int64_t TilesAcross(int z) { return std::int64_t{1} << z; }

}  // namespace

TileKey TileOfDegrees(int z, double longitude, double latitude) {
  const double n = double(TilesAcross(z));
  const double phi = latitude * (kPi / 180);
  const double column = std::floor((longitude + 180) / 360 * n);
  // At zoom 1, longitude 0 and latitude 0 give column 1 and row 1, the south-eastern tile.
  const double row = std::floor((1 - std::asinh(std::tan(phi)) / kPi) / 2 * n);
  const auto clamp = [n](double index) {
    // Clamped while still a double, since converting NaN or a number out of range to an integer is
    // undefined. Longitude 180 gives n and so lands in the last column.
    return std::int64_t(std::clamp(std::isnan(index) ? 0.0 : index, 0.0, n - 1));
  };
  return {z, clamp(column), clamp(row)};
}

double TileLongitude(int z, std::int64_t x) {
  return double(x) / double(TilesAcross(z)) * 360 - 180;
}

double TileLatitude(int z, std::int64_t y) {
  // t runs from pi at the north edge (y = 0) through 0 at the equator to -pi at the south edge.
  const double t = kPi * (1 - 2 * double(y) / double(TilesAcross(z)));
  return std::atan(std::sinh(t)) * (180 / kPi);
}

MapBox TileBox(const TileKey& key) {
  MapBox box;
  box.Add(MetresOfDegrees(TileLongitude(key.z, key.x), TileLatitude(key.z, key.y)));
  box.Add(MetresOfDegrees(TileLongitude(key.z, key.x + 1), TileLatitude(key.z, key.y + 1)));
  return box;
}

int TileZoomOf(const MapView& view) {
  // At zoom z a tile's pixel is 2 kHalfWorld / (256 2^z) metres of this sphere.
  const double tiles_across = 2 * kHalfWorld / (kTileSize * view.metres_per_pixel);
  // Written as a negation so that NaN also ends here.
  if (!(tiles_across > 1)) return 0;
  // An exact zoom of 10.4 gives 10, its tiles enlarged about 1.32 times; 10.5 gives 11.
  const double z = std::log2(tiles_across);
  // Round up from 0.5 of a zoom above the exact one: the tiles then shrink by at most 1/sqrt 2.
  return std::clamp(int(std::floor(z + 0.5)), 0, kMostTileZoom);
}

std::vector<TileKey> TilesInView(const MapView& view, int z) {
  const MapBox visible = VisibleBox(view);
  const MapPoint north_west = DegreesOfMetres({visible.left, visible.top});
  const MapPoint south_east = DegreesOfMetres({visible.right, visible.bottom});
  // Just the rows of these two keys are used: their columns are clamped into the grid, which would
  // cut off the copies of the world.
  const TileKey first = TileOfDegrees(z, north_west.x, north_west.y);
  const TileKey last = TileOfDegrees(z, south_east.x, south_east.y);
  // The columns go on east and west of the grid, as the world does; at most
  // three worlds of them.
  const double across = double(TilesAcross(z));
  const auto column_of = [across](double longitude) {
    const double column = std::floor((longitude + 180) / 360 * across);
    return std::int64_t(std::clamp(std::isnan(column) ? 0.0 : column, -across, 2 * across - 1));
  };
  const std::int64_t first_x = column_of(north_west.x);
  const std::int64_t last_x = column_of(south_east.x);
  std::vector<TileKey> keys;
  keys.reserve(std::size_t((last_x - first_x + 1) * (last.y - first.y + 1)));
  for (std::int64_t y = first.y; y <= last.y; ++y) {
    for (std::int64_t x = first_x; x <= last_x; ++x) keys.push_back({z, x, y});
  }
  const MapBox middle{view.centre.x, view.centre.y, view.centre.x, view.centre.y};
  const auto distance = [&](const TileKey& key) {
    const MapBox box = TileBox(key);
    const double dx = (box.left + box.right) / 2 - middle.left;
    const double dy = (box.bottom + box.top) / 2 - middle.bottom;
    return dx * dx + dy * dy;
  };
  // Squared distances order the same as true ones, and the stable sort keeps equally distant tiles
  // in row order.
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const TileKey& a, const TileKey& b) { return distance(a) < distance(b); });
  return keys;
}

TileKey WrappedTile(const TileKey& key) {
  const std::int64_t across = TilesAcross(key.z);
  // The remainder takes the sign of x, hence the added width: at zoom 2, -1 becomes 3 and 5
  // becomes 1.
  return {key.z, ((key.x % across) + across) % across, key.y};
}

TileKey ParentTile(const TileKey& key, int z) {
  // z must not exceed key.z. The shift rounds down for negative x too, so columns -1 and -2 share
  // parent -1.
  const int shift = key.z - z;
  return {z, key.x >> shift, key.y >> shift};
}
