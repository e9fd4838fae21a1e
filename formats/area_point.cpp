#include "formats/area_point.h"

#include <algorithm>
#include <cmath>

namespace {

// Calls edge(a, b) for each edge of the ring, the closing one included
// when the ring does not repeat its first point.
template <typename Edge>
void ForEachEdge(const Ring& ring, Edge&& edge) {
  const std::vector<PlanePoint>& points = ring.points;
  const std::size_t count = points.size();
  for (std::size_t i = 0; i + 1 < count; ++i) edge(points[i], points[i + 1]);
  if (count > 2 && (points.front().x != points.back().x || points.front().y != points.back().y)) {
    edge(points.back(), points.front());
  }
}

// Whether the edge from a to b crosses the horizontal line at y: half-open,
// so that a line through a vertex counts it once.
bool Crosses(PlanePoint a, PlanePoint b, double y) { return (a.y <= y) != (b.y <= y); }

double CrossingX(PlanePoint a, PlanePoint b, double y) {
  return a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
}

// The centroid of the area: each ring's area counted positive, a hole's
// negative, whatever the ring's orientation. Coordinates are taken relative to the first
// point, so that large degrees lose no digits in the products.
std::optional<PlanePoint> Centroid(std::span<const Ring> rings, PlanePoint origin) {
  double area_sum = 0;
  double x_sum = 0;
  double y_sum = 0;
  for (const Ring& ring : rings) {
    double area = 0;
    double x = 0;
    double y = 0;
    ForEachEdge(ring, [&](PlanePoint a, PlanePoint b) {
      const double ax = a.x - origin.x, ay = a.y - origin.y;
      const double bx = b.x - origin.x, by = b.y - origin.y;
      const double cross = ax * by - bx * ay;
      area += cross;
      x += (ax + bx) * cross;
      y += (ay + by) * cross;
    });
    if (area == 0) continue;
    const double sign = ((area > 0) != ring.hole) ? 1.0 : -1.0;
    area_sum += sign * area;
    x_sum += sign * x;
    y_sum += sign * y;
  }
  if (area_sum == 0 || !std::isfinite(area_sum)) return std::nullopt;
  return PlanePoint{origin.x + x_sum / (3 * area_sum), origin.y + y_sum / (3 * area_sum)};
}

// The midpoint of the widest stretch of the line at y that lies inside.
std::optional<PlanePoint> WidestInside(std::span<const Ring> rings, double y) {
  std::vector<double> crossings;
  for (const Ring& ring : rings) {
    ForEachEdge(ring, [&](PlanePoint a, PlanePoint b) {
      if (Crosses(a, b, y)) crossings.push_back(CrossingX(a, b, y));
    });
  }
  std::sort(crossings.begin(), crossings.end());
  std::optional<PlanePoint> best;
  double widest = -1;
  for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
    const double width = crossings[i + 1] - crossings[i];
    if (width > widest) {
      widest = width;
      best = PlanePoint{crossings[i] + width / 2, y};
    }
  }
  return best;
}

}  // namespace

double AreaOf(std::span<const Ring> rings) {
  double sum = 0;
  for (const Ring& ring : rings) {
    if (ring.points.empty()) continue;
    const PlanePoint origin = ring.points.front();
    double twice = 0;
    ForEachEdge(ring, [&](PlanePoint a, PlanePoint b) {
      twice += (a.x - origin.x) * (b.y - origin.y) - (b.x - origin.x) * (a.y - origin.y);
    });
    sum += (ring.hole ? -0.5 : 0.5) * std::abs(twice);
  }
  return sum;
}

bool InsideRings(std::span<const Ring> rings, PlanePoint point) {
  bool inside = false;
  for (const Ring& ring : rings) {
    ForEachEdge(ring, [&](PlanePoint a, PlanePoint b) {
      if (Crosses(a, b, point.y) && point.x < CrossingX(a, b, point.y)) inside = !inside;
    });
  }
  return inside;
}

std::optional<PlanePoint> PointOnArea(std::span<const Ring> rings) {
  const Ring* first = nullptr;
  double low = INFINITY;
  double high = -INFINITY;
  for (const Ring& ring : rings) {
    for (const PlanePoint& point : ring.points) {
      low = std::min(low, point.y);
      high = std::max(high, point.y);
    }
    if (!first && !ring.points.empty()) first = &ring;
  }
  if (!first) return std::nullopt;
  const std::optional<PlanePoint> centroid = Centroid(rings, first->points.front());
  if (centroid && InsideRings(rings, *centroid)) return centroid;
  if (centroid) {
    if (std::optional<PlanePoint> point = WidestInside(rings, centroid->y)) return point;
  }
  if (std::optional<PlanePoint> point = WidestInside(rings, low + (high - low) / 2)) return point;
  // Rings without an inside (all their points on a line): a point of theirs.
  return first->points.front();
}
