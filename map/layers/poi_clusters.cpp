/*
 * Sums POIs into the cells of a grid over the view, then turns each cell that has any into a
 * cluster at the mean of its positions. GatherSome runs the steps in their order: Start sizes and
 * empties the grid, Add sums, Finish divides. CountInView stands apart and counts places straight
 * from the view's box, without the grid.
 */
#include "map/layers/poi_clusters.h"

#include <algorithm>
#include <cmath>

double ClusterCellMetres(const MapView& view, double min_pixels) {
  const double least = min_pixels * view.metres_per_pixel;
  // Rounded down, so the cell is never narrower than asked: if least is a thousandth of the world,
  // log2 gives 9.97, and 9 halvings leave a cell of 1/512. The clamp keeps the cell no wider than
  // the world.
  const double halvings = std::floor(std::log2(kWorldWidth / least));
  return kWorldWidth / std::exp2(std::clamp(halvings, 0.0, 40.0));
}

void PoiClustering::Start(const MapView& view, double cell_pixels) {
  const double cell_metres = ClusterCellMetres(view, cell_pixels);
  // The cell's real width in pixels, which can be up to nearly twice what was asked for.
  cell_pixels_ = cell_metres / view.metres_per_pixel;
  // Column 0 starts at the cell edge at or left of the view's left edge.
  const MapPoint top_left = ToMetres(view, {0, 0});
  const double first_column = std::floor((top_left.x + kHalfWorld) / cell_metres);
  const double first_row = std::floor((kHalfWorld - top_left.y) / cell_metres);
  grid_left_ = ToPixel(view, {first_column * cell_metres - kHalfWorld, 0}).x;
  grid_top_ = ToPixel(view, {0, kHalfWorld - first_row * cell_metres}).y;
  // One column more than the width needs, as room for rounding at the right edge.
  columns_ = static_cast<int>(std::ceil((view.width - grid_left_) / cell_pixels_)) + 1;
  rows_ = static_cast<int>(std::ceil((view.height - grid_top_) / cell_pixels_)) + 1;
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, PoiCluster{});
  clusters_.clear();
  visible_ = 0;
}

void PoiClustering::Add(std::size_t place, double x, double y, bool dropped) {
  // Rounding can put a POI at the view's edge just outside the grid; the clamp keeps the index
  // inside cells_.
  const int column = std::clamp(static_cast<int>((x - grid_left_) / cell_pixels_), 0, columns_ - 1);
  const int row = std::clamp(static_cast<int>((y - grid_top_) / cell_pixels_), 0, rows_ - 1);
  PoiCluster& cell = cells_[static_cast<std::size_t>(row) * columns_ + column];
  // Sums for now; Finish makes them means.
  cell.x += x;
  cell.y += y;
  (dropped ? cell.dropped : cell.kept) += 1;
  // Past kClusterSample places a POI is still counted but no longer remembered by index.
  if (cell.known < kClusterSample) cell.first[cell.known++] = static_cast<std::uint32_t>(place);
  ++visible_;
}

void PoiClustering::Finish() {
  for (PoiCluster& cell : cells_) {
    // Also keeps the means from dividing by zero.
    if (cell.Count() == 0) continue;
    cell.x /= cell.Count();
    cell.y /= cell.Count();
    clusters_.push_back(cell);
  }
}

std::int64_t CountInView(const MapView& view, const MapPois& pois) {
  const MapBox box = VisibleBox(view);
  const std::vector<double> copies = WorldCopies(view);
  std::int64_t count = 0;
  if (box.right - box.left < kWorldWidth) {
    // Each place in one copy at most: a pass per copy, without a branch, in
    // metres, which the compiler can do several places at a time. A place
    // that is not a number fails every comparison.
    for (const double shift : copies) {
      // The box is moved back once per copy, instead of every place forward.
      const double left = box.left - shift;
      const double right = box.right - shift;
      for (const MapPlace& place : pois.places) {
        const double x = place.x;
        const double y = place.y;
        // Right and bottom edges are left out, left and top included, as with pixels from 0 to
        // below the width and height.
        count += (x >= left) & (x < right) & (y > box.bottom) & (y <= box.top);
      }
    }
    return count;
  }
  // A view as wide as the world can show a place more than once; seen makes that one.
  for (const MapPlace& place : pois.places) {
    bool seen = false;
    for (const double shift : copies) {
      seen |= place.x + shift >= box.left && place.x + shift < box.right && place.y > box.bottom &&
              place.y <= box.top;
    }
    count += seen;
  }
  return count;
}

void PoiClustering::GatherSome(const MapView& view, const MapPois& pois,
                               const std::vector<std::uint32_t>& some, double cell_pixels) {
  Start(view, cell_pixels);
  for (const std::uint32_t i : some) {
    // Drawn in the copy of the world nearest the view, so POIs across 180 degrees gather where
    // they are seen.
    const MapPoint pixel = ToPixel(view, NearestCopy(view, {pois.places[i].x, pois.places[i].y}));
    Add(i, pixel.x, pixel.y, pois.Dropped(i));
  }
  Finish();
}
