#include "filters/ring_index.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// About two cells a side per edge's square root: a country's main ring of a
// few thousand edges gets some 100 x 100 cells, most of them not crossed.
constexpr int kLargestSide = 512;

int SideFor(std::size_t edges) {
  const int side = static_cast<int>(std::ceil(2 * std::sqrt(static_cast<double>(edges))));
  return std::clamp(side, 1, kLargestSide);
}

// Distance from the point to the segment, in metres on the tangent plane at the point.
double SegmentMetres(double lon, double lat, double x1, double y1, double x2, double y2) {
  const double across = std::cos(lat * std::numbers::pi / 180) * kMetresPerDegree;
  const double ax = (x1 - lon) * across, ay = (y1 - lat) * kMetresPerDegree;
  const double bx = (x2 - lon) * across, by = (y2 - lat) * kMetresPerDegree;
  const double dx = bx - ax, dy = by - ay;
  const double length = dx * dx + dy * dy;
  const double t = length == 0 ? 0 : std::clamp(-(ax * dx + ay * dy) / length, 0.0, 1.0);
  return std::hypot(ax + t * dx, ay + t * dy);
}

}  // namespace

RingIndex::RingIndex(const std::vector<GeoPoint>& points) {
  std::vector<Edge> edges;
  if (points.empty()) {
    cells_.assign(1, outside);
    row_start_.assign(2, 0);
    return;
  }
  bounds_ = {points[0].lon, points[0].lat, points[0].lon, points[0].lat};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const GeoPoint a = points[i];
    const GeoPoint b = points[(i + 1) % points.size()];
    bounds_ = {std::min(bounds_.west, a.lon), std::min(bounds_.south, a.lat),
               std::max(bounds_.east, a.lon), std::max(bounds_.north, a.lat)};
    if (a.lat == b.lat && a.lon == b.lon) continue;
    const bool a_first = a.lat < b.lat || (a.lat == b.lat && a.lon < b.lon);
    edges.push_back(a_first ? Edge{a.lon, a.lat, b.lon, b.lat} : Edge{b.lon, b.lat, a.lon, a.lat});
  }
  columns_ = rows_ = SideFor(edges.size());
  cell_width_ = std::max((bounds_.east - bounds_.west) / columns_, 1e-9);
  cell_height_ = std::max((bounds_.north - bounds_.south) / rows_, 1e-9);

  // 1. Each edge into the rows it reaches; the cells it passes through in each are crossed.
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, outside);
  std::vector<std::vector<Edge>> by_row(rows_);
  for (const Edge& edge : edges) {
    for (int row = RowOf(edge.y1); row <= RowOf(edge.y2); ++row) {
      by_row[row].push_back(edge);
      // The edge's longitudes within the row's band of latitudes.
      const double low = std::max(edge.y1, bounds_.south + row * cell_height_);
      const double high = std::min(edge.y2, bounds_.south + (row + 1) * cell_height_);
      double x_low = edge.x1, x_high = edge.x2;
      if (edge.y2 > edge.y1) {
        const double slope = (edge.x2 - edge.x1) / (edge.y2 - edge.y1);
        x_low = edge.x1 + (low - edge.y1) * slope;
        x_high = edge.x1 + (high - edge.y1) * slope;
      }
      // One cell more each side: the band's ends are rounded.
      const int first = std::max(0, ColumnOf(std::min(x_low, x_high)) - 1);
      const int last = std::min(columns_ - 1, ColumnOf(std::max(x_low, x_high)) + 1);
      for (int column = first; column <= last; ++column) {
        cells_[static_cast<std::size_t>(row) * columns_ + column] = crossed;
      }
    }
  }
  row_start_.push_back(0);
  for (const std::vector<Edge>& row : by_row) {
    row_edges_.insert(row_edges_.end(), row.begin(), row.end());
    row_start_.push_back(static_cast<std::uint32_t>(row_edges_.size()));
  }
  // 2. A cell no edge passes through is all inside or all outside: its centre
  //    tells, by the parity of the row's crossings east of it.
  std::vector<double> crossings;
  for (int row = 0; row < rows_; ++row) {
    const double lat = bounds_.south + (row + 0.5) * cell_height_;
    crossings.clear();
    for (std::uint32_t i = row_start_[row]; i < row_start_[row + 1]; ++i) {
      const Edge& edge = row_edges_[i];
      if (lat < edge.y1 || lat >= edge.y2) continue;
      crossings.push_back(edge.x1 + (lat - edge.y1) * (edge.x2 - edge.x1) / (edge.y2 - edge.y1));
    }
    std::sort(crossings.begin(), crossings.end());
    std::size_t west_of_centre = 0;
    for (int column = 0; column < columns_; ++column) {
      const double lon = bounds_.west + (column + 0.5) * cell_width_;
      while (west_of_centre < crossings.size() && crossings[west_of_centre] <= lon) {
        ++west_of_centre;
      }
      Cell& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
      if (cell != crossed) cell = (crossings.size() - west_of_centre) % 2 == 1 ? inside : outside;
    }
  }
}

int RingIndex::RowOf(double lat) const {
  return std::clamp(static_cast<int>((lat - bounds_.south) / cell_height_), 0, rows_ - 1);
}

int RingIndex::ColumnOf(double lon) const {
  return std::clamp(static_cast<int>((lon - bounds_.west) / cell_width_), 0, columns_ - 1);
}

bool RingIndex::CrossingsOdd(int row, double lon, double lat) const {
  bool odd = false;
  for (std::uint32_t i = row_start_[row]; i < row_start_[row + 1]; ++i) {
    const Edge& edge = row_edges_[i];
    // Half-open: an edge holds its lower end, not its upper one; level edges cross nothing.
    if (lat < edge.y1 || lat >= edge.y2) continue;
    const double x = edge.x1 + (lat - edge.y1) * (edge.x2 - edge.x1) / (edge.y2 - edge.y1);
    if (lon < x) odd = !odd;
  }
  return odd;
}

bool RingIndex::Contains(double lon, double lat) const {
  if (!bounds_.Holds(lon, lat)) return false;  // a NaN too
  const int row = RowOf(lat);
  switch (cells_[static_cast<std::size_t>(row) * columns_ + ColumnOf(lon)]) {
    case inside:
      return true;
    case outside:
      return false;
    case crossed:
      break;
  }
  return CrossingsOdd(row, lon, lat);
}

bool RingIndex::OutlineWithin(double lon, double lat, double metres) const {
  const double reach = metres / kMetresPerDegree;
  if (!(lat + reach >= bounds_.south && lat - reach <= bounds_.north)) return false;
  for (int row = RowOf(lat - reach); row <= RowOf(lat + reach); ++row) {
    for (std::uint32_t i = row_start_[row]; i < row_start_[row + 1]; ++i) {
      const Edge& edge = row_edges_[i];
      if (SegmentMetres(lon, lat, edge.x1, edge.y1, edge.x2, edge.y2) <= metres) return true;
    }
  }
  return false;
}
