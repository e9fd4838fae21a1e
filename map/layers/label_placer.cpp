/*
 * Keeps the taken boxes in a list and, for each 64 pixel cell of a grid, the indices of the boxes
 * that touch it. Free then compares a box only with those in the cells it touches itself. Place
 * takes what it finds, so earlier labels win, and whatever must stay uncovered has to be taken
 * before the first label is placed.
 */
#include "map/layers/label_placer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr double kCellSize = 64;  // pixels

}  // namespace

LabelPlacer::LabelPlacer(double width, double height)
    : width_(width),
      height_(height),
      columns_(std::max(1, static_cast<int>(std::ceil(width / kCellSize)))),
      rows_(std::max(1, static_cast<int>(std::ceil(height / kCellSize)))),
      cells_(static_cast<std::size_t>(columns_) * rows_) {}

void LabelPlacer::CellsOf(const PixelRect& box, int& left, int& top, int& right,
                          int& bottom) const {
  auto cell = [](double at, int count) {
    // Boxes outside the image go to its edge cells: with 3 columns, -10 gives column 0 and 200
    // gives column 2, not 3. Take and Free share this, so they meet in the same cells.
    return std::clamp(static_cast<int>(std::floor(at / kCellSize)), 0, count - 1);
  };
  left = cell(box.left, columns_);
  right = cell(box.right, columns_);
  top = cell(box.top, rows_);
  bottom = cell(box.bottom, rows_);
}

void LabelPlacer::Take(const PixelRect& box) {
  // Written as a negation so that edges that are not numbers are turned away along with empty
  // boxes.
  if (!(box.left < box.right && box.top < box.bottom)) return;
  const int index = static_cast<int>(boxes_.size());
  boxes_.push_back(box);
  int left, top, right, bottom;
  CellsOf(box, left, top, right, bottom);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) Cell(column, row).push_back(index);
  }
}

bool LabelPlacer::Free(const PixelRect& box) const {
  int left, top, right, bottom;
  CellsOf(box, left, top, right, bottom);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      for (const int index : cells_[row * columns_ + column]) {
        if (boxes_[index].Overlaps(box)) return false;
      }
    }
  }
  return true;
}

std::optional<PixelRect> LabelPlacer::Place(double x, double y, double width, double height,
                                            double gap) {
  const std::array<PixelRect, 4> tries = {{
      {x + gap, y - height / 2, x + gap + width, y + height / 2},  // right
      {x - gap - width, y - height / 2, x - gap, y + height / 2},  // left
      {x - width / 2, y - gap - height, x + width / 2, y - gap},   // above
      {x - width / 2, y + gap, x + width / 2, y + gap + height},   // below
  }};
  for (const PixelRect& box : tries) {
    // A place that would cross the image's edge is skipped, not pushed inside, so a label keeps
    // its gap from the point.
    if (box.left < 0 || box.top < 0 || box.right > width_ || box.bottom > height_) continue;
    if (!Free(box)) continue;
    Take(box);
    return box;
  }
  return std::nullopt;
}
