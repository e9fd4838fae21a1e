// One point for an area, so that a POI mapped as an outline arrives like one
// mapped as a point: the centroid when it lies inside the area, else a point
// that surely does.
#pragma once

#include <optional>
#include <span>
#include <vector>

struct PlanePoint {
  double x = 0;
  double y = 0;
};

// A closed ring: the last point repeats the first, or the ring is closed
// implicitly; either orientation. Inside is told by the even-odd rule, so a
// hole is inside its outer ring and outside the area.
struct Ring {
  std::vector<PlanePoint> points;
  bool hole = false;  // its area is taken away from the centroid's
};

// The most positions the exchange readers take for one area: far more than
// any real outline has, and a bound on what a hostile file makes them hold.
inline constexpr std::size_t kMaxAreaPoints = 2'000'000;

// The area the rings enclose, holes taken away.
double AreaOf(std::span<const Ring> rings);

// Whether point lies inside the rings by the even-odd rule.
bool InsideRings(std::span<const Ring> rings, PlanePoint point);

// The centroid of the area the rings enclose when it lies inside; otherwise
// the midpoint of the widest inside stretch of the horizontal line through
// the centroid (or, where that line meets none, through the middle of the
// rings' height). Nothing for rings that enclose no area and have no point.
std::optional<PlanePoint> PointOnArea(std::span<const Ring> rings);
