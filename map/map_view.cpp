/*
 * Projects between degrees and Mercator metres and makes new views from old ones. Zooming,
 * panning, fitting and resizing each build a new view and return it through Clamped, which holds
 * the limits of scale and centre. East and west x comes round again, so it is moved by whole
 * worlds, while the centre's y stops at the edge.
 */
#include "map/map_view.h"

#include <cmath>
#include <numbers>

#include "record/mercator.h"

namespace {

constexpr double kNarrowestBox = 1000;  // metres, for a box of one point

}  // namespace

// The formulas of LongLatToMercator and MercatorToLongLat (record/mercator.h)
// in double arithmetic. Their 80-bit steps fix the last bits of the
// coordinates a conversion writes; a map needs none of that and draws a
// million POIs several times faster this way. The two agree to well under a
// millimetre (see the tests).
MapPoint MetresOfDegrees(double longitude, double latitude) {
  return {
      longitude * (kHalfWorld / 180),
      EarthRadius * std::log(std::tan(latitude * (std::numbers::pi / 360) + std::numbers::pi / 4))};
}

MapPoint DegreesOfMetres(MapPoint metres) {
  return {metres.x * (180 / kHalfWorld),
          (std::atan(std::exp(metres.y / EarthRadius)) - std::numbers::pi / 4) *
              (360 / std::numbers::pi)};
}

double WrappedX(double x) {
  if (x >= -kHalfWorld && x < kHalfWorld) return x;
  const double wrapped = x - kWorldWidth * std::floor((x + kHalfWorld) / kWorldWidth);
  // Rounding can bring an x just west of the left edge up to kHalfWorld itself, which the
  // half-open range excludes.
  return wrapped < kHalfWorld ? wrapped : -kHalfWorld;
}

MapPoint NearestCopy(const MapView& view, MapPoint point) {
  if (!std::isfinite(point.x)) return point;
  // In half worlds, a centre at 0.9 and a point at -0.9 lie -1.8 apart, or -0.9 of a world; that
  // rounds to -1, so the point moves to 1.1.
  return {point.x - kWorldWidth * std::round((point.x - view.centre.x) / kWorldWidth), point.y};
}

std::vector<double> WorldCopies(const MapView& view) {
  const MapBox visible = VisibleBox(view);
  std::vector<double> shifts;
  const double first = std::floor((visible.left + kHalfWorld) / kWorldWidth);
  const double last = std::floor((visible.right + kHalfWorld) / kWorldWidth);
  // Also bounds the loop below: edges that are not finite, or more than five copies, give the
  // unshifted world alone.
  if (!std::isfinite(first) || !std::isfinite(last) || last - first > 4) return {0};
  for (double copy = first; copy <= last; ++copy) shifts.push_back(copy * kWorldWidth);
  return shifts;
}

MapBox VisibleBox(const MapView& view) {
  const MapPoint top_left = ToMetres(view, {0, 0});
  const MapPoint bottom_right = ToMetres(view, {double(view.width), double(view.height)});
  return {top_left.x, bottom_right.y, bottom_right.x, top_left.y};
}

double CoarsestMetresPerPixel(int width, int height) {
  return 2 * kHalfWorld / std::max(1, std::min(width, height));
}

MapView Clamped(MapView view) {
  // Negated so that a scale that is not a number is caught too and becomes the finest.
  if (!(view.metres_per_pixel >= kFinestMetresPerPixel)) {
    view.metres_per_pixel = kFinestMetresPerPixel;
  }
  view.metres_per_pixel =
      std::min(view.metres_per_pixel, CoarsestMetresPerPixel(view.width, view.height));
  view.centre.x = std::isfinite(view.centre.x) ? WrappedX(view.centre.x) : 0;
  view.centre.y = std::clamp(view.centre.y, -kHalfWorld, kHalfWorld);
  // clamp passes a NaN through, while an infinite y has already become an edge.
  if (std::isnan(view.centre.y)) view.centre.y = 0;
  return view;
}

MapView ZoomAbout(const MapView& view, MapPoint pixel, double factor) {
  const MapPoint anchor = ToMetres(view, pixel);
  MapView zoomed = view;
  zoomed.metres_per_pixel = view.metres_per_pixel / factor;
  zoomed = Clamped(zoomed);
  // Put the anchor back under the pixel at the scale the clamp allowed.
  const MapPoint moved = ToPixel(zoomed, anchor);
  zoomed.centre.x += (moved.x - pixel.x) * zoomed.metres_per_pixel;
  zoomed.centre.y -= (moved.y - pixel.y) * zoomed.metres_per_pixel;
  // Near the north or south edge this can move the centre again, and the anchor then leaves the
  // pixel.
  return Clamped(zoomed);
}

MapView Pan(const MapView& view, double right, double down) {
  MapView moved = view;
  moved.centre.x -= right * view.metres_per_pixel;
  moved.centre.y += down * view.metres_per_pixel;
  return Clamped(moved);
}

MapView Fit(const MapBox& box, int width, int height, int margin) {
  MapView view;
  view.width = width;
  view.height = height;
  if (box.Empty()) {
    view.metres_per_pixel = CoarsestMetresPerPixel(width, height);
    return Clamped(view);
  }
  const MapPoint middle{(box.left + box.right) / 2, (box.bottom + box.top) / 2};
  const double box_width = std::max(box.right - box.left, kNarrowestBox);
  const double box_height = std::max(box.top - box.bottom, kNarrowestBox);
  const double inner_width = std::max(1, width - 2 * margin);
  const double inner_height = std::max(1, height - 2 * margin);
  view.centre = middle;
  // The larger scale lets both sides fit: at 800 x 600 with margin 50, a box of 1400 by 500 km
  // needs 2000 and 1000 metres per pixel, and 2000 is taken.
  view.metres_per_pixel = std::max(box_width / inner_width, box_height / inner_height);
  return Clamped(view);
}

MapView Resized(const MapView& view, int width, int height) {
  MapView resized = view;
  resized.width = width;
  resized.height = height;
  // A longer shorter side lowers the coarsest scale, so a view of the whole world may have to zoom
  // in.
  return Clamped(resized);
}

MapView KeepInSight(const MapView& view, MapPoint point, int margin) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return view;
  const MapPoint pixel = ToPixel(view, NearestCopy(view, point));
  // At most half the image, since clamp needs its lower bound no higher than its upper: margin 300
  // in a width of 400 gives 200, the middle.
  const double inset_x = std::min<double>(margin, view.width / 2.0);
  const double inset_y = std::min<double>(margin, view.height / 2.0);
  const double right = std::clamp(pixel.x, inset_x, view.width - inset_x) - pixel.x;
  const double down = std::clamp(pixel.y, inset_y, view.height - inset_y) - pixel.y;
  if (right == 0 && down == 0) return view;
  return Pan(view, right, down);
}
