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

MapBox VisibleBox(const MapView& view) {
  const MapPoint top_left = ToMetres(view, {0, 0});
  const MapPoint bottom_right = ToMetres(view, {double(view.width), double(view.height)});
  return {top_left.x, bottom_right.y, bottom_right.x, top_left.y};
}

double CoarsestMetresPerPixel(int width, int height) {
  return 2 * kHalfWorld / std::max(1, std::min(width, height));
}

MapView Clamped(MapView view) {
  if (!(view.metres_per_pixel >= kFinestMetresPerPixel)) {
    view.metres_per_pixel = kFinestMetresPerPixel;
  }
  view.metres_per_pixel =
      std::min(view.metres_per_pixel, CoarsestMetresPerPixel(view.width, view.height));
  view.centre.x = std::clamp(view.centre.x, -kHalfWorld, kHalfWorld);
  view.centre.y = std::clamp(view.centre.y, -kHalfWorld, kHalfWorld);
  if (std::isnan(view.centre.x)) view.centre.x = 0;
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
  view.metres_per_pixel = std::max(box_width / inner_width, box_height / inner_height);
  return Clamped(view);
}

MapView Resized(const MapView& view, int width, int height) {
  MapView resized = view;
  resized.width = width;
  resized.height = height;
  return Clamped(resized);
}

MapView KeepInSight(const MapView& view, MapPoint point, int margin) {
  if (!std::isfinite(point.x) || !std::isfinite(point.y)) return view;
  const MapPoint pixel = ToPixel(view, point);
  const double inset_x = std::min<double>(margin, view.width / 2.0);
  const double inset_y = std::min<double>(margin, view.height / 2.0);
  const double right = std::clamp(pixel.x, inset_x, view.width - inset_x) - pixel.x;
  const double down = std::clamp(pixel.y, inset_y, view.height - inset_y) - pixel.y;
  if (right == 0 && down == 0) return view;
  return Pan(view, right, down);
}
