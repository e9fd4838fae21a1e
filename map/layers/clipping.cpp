/*
 * Turns lines in Mercator metres into Cairo path segments in pixels, cut to a rectangle slightly
 * larger than the image. A caller takes that rectangle from GuardRect, then appends rings or
 * lines, which collect in Cairo's current path until it is filled or stroked. Both append
 * functions test the box first, then thin the points into scratch.pixels, then cut. Rings are cut
 * as areas and stay closed along the rectangle's edges, while lines are cut segment by segment and
 * may fall into several subpaths.
 */
#include "map/layers/clipping.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

// How far outside the image lines still run, in pixels.
constexpr double kGuard = 4;

// Projects a line into pixels, leaving out points within a pixel's fraction of
// the last one kept: at world scale most of the basemap's points fall together.
void ProjectThinned(const std::vector<MapPoint>& points, const MapView& view,
                    std::vector<MapPoint>& pixels) {
  constexpr double kNear = 0.6;
  pixels.clear();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const MapPoint pixel = ToPixel(view, points[i]);
    // Measured from the last point kept, not the last one seen, so that small steps add up: at
    // steps of 0.4 pixels the first is skipped and the second, 0.8 away, is kept. The final point
    // stays however near it is, so that the line keeps its end.
    if (!pixels.empty() && i + 1 < points.size() && std::fabs(pixel.x - pixels.back().x) < kNear &&
        std::fabs(pixel.y - pixels.back().y) < kNear) {
      continue;
    }
    pixels.push_back(pixel);
  }
}

bool Inside(const PixelRect& rect, const MapPoint& point) {
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
         point.y <= rect.bottom;
}

// One step of Sutherland-Hodgman: the polygon cut by one edge of the rectangle.
template <typename Keeps, typename Crossing>
void ClipPolygonEdge(const std::vector<MapPoint>& in, std::vector<MapPoint>& out, Keeps keeps,
                     Crossing crossing) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    // The first point's predecessor is the last one, so the closing edge is cut as well. An edge
    // reaches crossing with just one end kept, so its ends differ in the coordinate divided by.
    const MapPoint& from = in[i == 0 ? in.size() - 1 : i - 1];
    const MapPoint& to = in[i];
    if (keeps(to)) {
      if (!keeps(from)) out.push_back(crossing(from, to));
      out.push_back(to);
    } else if (keeps(from)) {
      out.push_back(crossing(from, to));
    }
  }
}

// The polygon cut to the rectangle; what it covers inside stays the same.
void ClipPolygon(std::vector<MapPoint>& polygon, const PixelRect& rect,
                 std::vector<MapPoint>& spare) {
  auto at_x = [](double x) {
    return [x](const MapPoint& a, const MapPoint& b) {
      return MapPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
  };
  auto at_y = [](double y) {
    return [y](const MapPoint& a, const MapPoint& b) {
      return MapPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
  };
  // Each pass reads what the one before wrote, and after four the result is back in polygon. With
  // rect.left = -4, the edge from (-10, 0) to (2, 12) is cut at y = 0 + 12 * 6 / 12 = 6.
  ClipPolygonEdge(
      polygon, spare, [&](const MapPoint& p) { return p.x >= rect.left; }, at_x(rect.left));
  ClipPolygonEdge(
      spare, polygon, [&](const MapPoint& p) { return p.x <= rect.right; }, at_x(rect.right));
  ClipPolygonEdge(
      polygon, spare, [&](const MapPoint& p) { return p.y >= rect.top; }, at_y(rect.top));
  ClipPolygonEdge(
      spare, polygon, [&](const MapPoint& p) { return p.y <= rect.bottom; }, at_y(rect.bottom));
}

// Liang-Barsky: the part of segment a-b inside the rectangle, if any.
bool ClipSegment(MapPoint& a, MapPoint& b, const PixelRect& rect) {
  double enter = 0;
  double leave = 1;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const std::array<std::pair<double, double>, 4> sides = {{{-dx, a.x - rect.left},
                                                           {dx, rect.right - a.x},
                                                           {-dy, a.y - rect.top},
                                                           {dy, rect.bottom - a.y}}};
  for (const auto& [towards, room] : sides) {
    if (towards == 0) {
      if (room < 0) return false;
      continue;
    }
    // With left -4 and right 104, a level segment from x = -24 to 176 enters at -20 / -200 = 0.1
    // and leaves at 128 / 200 = 0.64, which gives -4 to 104.
    const double at = room / towards;
    if (towards < 0) {
      enter = std::max(enter, at);
    } else {
      leave = std::min(leave, at);
    }
  }
  if (enter > leave) return false;
  const MapPoint from = a;
  a = {from.x + enter * dx, from.y + enter * dy};
  b = {from.x + leave * dx, from.y + leave * dy};
  return true;
}

// The box of a Mercator box in pixels.
PixelRect PixelRectOf(const MapView& view, const MapBox& box) {
  const MapPoint top_left = ToPixel(view, {box.left, box.top});
  const MapPoint bottom_right = ToPixel(view, {box.right, box.bottom});
  return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

bool TooSmallToSee(const PixelRect& rect) {
  return rect.right - rect.left < 0.5 && rect.bottom - rect.top < 0.5;
}

}  // namespace

PixelRect GuardRect(const MapView& view) {
  return {-kGuard, -kGuard, view.width + kGuard, view.height + kGuard};
}

void AppendClippedPolygon(cairo_t* cairo, const std::vector<MapPoint>& ring, const MapBox& box,
                          const MapView& view, const PixelRect& guard, LineScratch& scratch) {
  const PixelRect bounds = PixelRectOf(view, box);
  if (!bounds.Overlaps(guard) || TooSmallToSee(bounds)) return;
  ProjectThinned(ring, view, scratch.pixels);
  const bool inside = bounds.left >= guard.left && bounds.right <= guard.right &&
                      bounds.top >= guard.top && bounds.bottom <= guard.bottom;
  if (!inside) ClipPolygon(scratch.pixels, guard, scratch.spare);
  // Thinning or cutting can leave fewer than three points, which enclose no area.
  if (scratch.pixels.size() < 3) return;
  cairo_move_to(cairo, scratch.pixels[0].x, scratch.pixels[0].y);
  for (std::size_t i = 1; i < scratch.pixels.size(); ++i) {
    cairo_line_to(cairo, scratch.pixels[i].x, scratch.pixels[i].y);
  }
  cairo_close_path(cairo);
}

void AppendClippedPolyline(cairo_t* cairo, const std::vector<MapPoint>& points, const MapBox& box,
                           const MapView& view, const PixelRect& guard, LineScratch& scratch) {
  const PixelRect bounds = PixelRectOf(view, box);
  if (!bounds.Overlaps(guard) || TooSmallToSee(bounds)) return;
  ProjectThinned(points, view, scratch.pixels);
  const auto& pixels = scratch.pixels;
  // True while the path's current point is the end of the previous segment, so that the next one
  // continues it and gets a line join. After a cut or a skipped segment a move starts a new
  // subpath.
  bool pen_down = false;
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    MapPoint from = pixels[i - 1];
    MapPoint to = pixels[i];
    const bool whole = Inside(guard, from) && Inside(guard, to);
    if (!whole && !ClipSegment(from, to, guard)) {
      pen_down = false;
      continue;
    }
    const bool from_cut = !whole && !Inside(guard, pixels[i - 1]);
    const bool to_cut = !whole && !Inside(guard, pixels[i]);
    if (!pen_down || from_cut) cairo_move_to(cairo, from.x, from.y);
    cairo_line_to(cairo, to.x, to.y);
    pen_down = !to_cut;
  }
}
