// One closed ring of an area, ready for many point-in-ring tests: a grid over
// its bounds whose cells are inside, outside, or crossed by the outline; only
// a point in a crossed cell is tested against edges, those of its row of cells.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/sphere.h"

struct DegreeBounds {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;

  bool Holds(double lon, double lat) const {
    return lon >= west && lon <= east && lat >= south && lat <= north;
  }
};

class RingIndex {
 public:
  // points: the ring, closed or not (the last point joins the first).
  explicit RingIndex(const std::vector<GeoPoint>& points);

  // Even-odd with half-open edges: of two rings that share an edge, a point
  // on it is inside exactly one. A NaN is never inside.
  bool Contains(double lon, double lat) const;
  // Whether the outline passes within metres of the point; metres is small
  // (a few km), so the plane tangent at the point is used.
  bool OutlineWithin(double lon, double lat, double metres) const;
  const DegreeBounds& Bounds() const { return bounds_; }

 private:
  // The lower end first (by latitude, then longitude), so that a shared edge
  // gives both of its rings the same crossing, whichever way they run.
  struct Edge {
    double x1, y1, x2, y2;
  };
  enum Cell : std::uint8_t { outside, inside, crossed };

  int RowOf(double lat) const;
  int ColumnOf(double lon) const;
  bool CrossingsOdd(int row, double lon, double lat) const;

  DegreeBounds bounds_;
  int columns_ = 1;
  int rows_ = 1;
  double cell_width_ = 1;
  double cell_height_ = 1;
  std::vector<Cell> cells_;
  // The edges reaching into each row: row r's are row_edges_[row_start_[r] .. row_start_[r+1]).
  std::vector<std::uint32_t> row_start_;
  std::vector<Edge> row_edges_;
};
