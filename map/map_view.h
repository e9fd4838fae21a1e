// Where the map looks. Everything that draws goes through MapView: a small
// value (the Mercator point at the image's middle, metres per pixel, the image
// size) with pure functions to project, unproject, zoom, pan and fit.
//
// The plane is the project's own spherical Mercator (record/mercator.h):
// x east and y north in metres. Pixels count right and down from the image's
// top left corner; pixel (i, j) covers [i, i + 1) x [j, j + 1).
#pragma once

#include <algorithm>
#include <limits>
#include <numbers>
#include <vector>

#include "record/mercator.h"

struct MapPoint {
  double x = 0;
  double y = 0;
};

// A box in Mercator metres; a new one is empty and grows with Add.
struct MapBox {
  double left = std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  double right = -std::numeric_limits<double>::infinity();
  double top = -std::numeric_limits<double>::infinity();

  bool Empty() const { return !(left <= right && bottom <= top); }
  void Add(MapPoint point) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    bottom = std::min(bottom, point.y);
    top = std::max(top, point.y);
  }
  bool Contains(MapPoint point) const {
    return point.x >= left && point.x <= right && point.y >= bottom && point.y <= top;
  }
  bool Overlaps(const MapBox& other) const {
    return left <= other.right && other.left <= right && bottom <= other.top && other.bottom <= top;
  }
};

// Degrees to the project's Mercator metres and back: the projection a pass
// converts with, on the same sphere, in double arithmetic.
MapPoint MetresOfDegrees(double longitude, double latitude);
MapPoint DegreesOfMetres(MapPoint metres);

// Half the Mercator world's width, pi times the radius: x runs from -this to
// this, and y over the same range covers latitudes up to about 85.05 degrees.
inline constexpr double kHalfWorld = std::numbers::pi * EarthRadius;
inline constexpr MapBox kWorldBox{-kHalfWorld, -kHalfWorld, kHalfWorld, kHalfWorld};

// The world repeats east and west: x and x + kWorldWidth are the same place.
inline constexpr double kWorldWidth = 2 * kHalfWorld;

// x brought into [-kHalfWorld, kHalfWorld).
double WrappedX(double x);

// The closest a view may zoom in.
inline constexpr double kFinestMetresPerPixel = 0.05;

struct MapView {
  MapPoint centre;  // Mercator metres under the image's middle
  double metres_per_pixel = 1;
  int width = 0;  // pixels
  int height = 0;
};

// Where a Mercator point lands in the image, in pixels (fractions kept).
inline MapPoint ToPixel(const MapView& view, MapPoint metres) {
  return {(metres.x - view.centre.x) / view.metres_per_pixel + view.width / 2.0,
          (view.centre.y - metres.y) / view.metres_per_pixel + view.height / 2.0};
}

// The Mercator point under a pixel position: ToPixel's inverse.
inline MapPoint ToMetres(const MapView& view, MapPoint pixel) {
  return {view.centre.x + (pixel.x - view.width / 2.0) * view.metres_per_pixel,
          view.centre.y - (pixel.y - view.height / 2.0) * view.metres_per_pixel};
}

// The copy of point (x moved by whole worlds) nearest the view's middle: where
// a single mark or ring is drawn.
MapPoint NearestCopy(const MapView& view, MapPoint point);

// The shifts in x, whole worlds, of the copies of the world the view shows:
// {0} unless the view reaches across 180 degrees.
std::vector<double> WorldCopies(const MapView& view);

// The Mercator box the image covers.
MapBox VisibleBox(const MapView& view);

// The coarsest scale: the whole world fits in the image.
double CoarsestMetresPerPixel(int width, int height);

// The view with its scale kept between the finest and the coarsest and its
// centre inside the world: north and south it stops at the edge, east and
// west it comes round again.
MapView Clamped(MapView view);

// Zooms by factor (above 1 zooms in) so that the point under pixel stays under it.
MapView ZoomAbout(const MapView& view, MapPoint pixel, double factor);

// Moves the map with a drag: what was under pixel p is then under p + (right, down).
MapView Pan(const MapView& view, double right, double down);

// The view that shows box whole in an image of width x height, with at least
// margin pixels on every side; a box narrower than a kilometre is widened to
// one around its middle, and an empty box gives the whole world. The box may
// reach east beyond 180 degrees (see MapPois::box).
MapView Fit(const MapBox& box, int width, int height, int margin);

// Keeps the centre and scale for an image of another size.
MapView Resized(const MapView& view, int width, int height);

// The view moved as little as possible to show point (its nearest copy) at
// least margin pixels inside its edges; the same view when it already does.
MapView KeepInSight(const MapView& view, MapPoint point, int margin);
