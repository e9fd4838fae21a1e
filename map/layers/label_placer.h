// Places labels beside points so that no two overlap, nor a label and a box
// already taken (a dot, the title): greedy, first come first placed, with a
// grid of the boxes taken so that each try looks only at its neighbours.
#pragma once

#include <optional>
#include <vector>

#include "map/layers/drawing.h"

class LabelPlacer {
 public:
  // An image of width x height pixels; labels stay inside it.
  LabelPlacer(double width, double height);

  // Marks box as taken: no label is placed over it.
  void Take(const PixelRect& box);
  bool Free(const PixelRect& box) const;

  // The first free place for a label of width x height beside the point at
  // (x, y), gap pixels from it: right, left, above, below; taken once found.
  std::optional<PixelRect> Place(double x, double y, double width, double height, double gap);

 private:
  std::vector<int>& Cell(int column, int row) { return cells_[row * columns_ + column]; }
  void CellsOf(const PixelRect& box, int& left, int& top, int& right, int& bottom) const;

  double width_;
  double height_;
  int columns_;
  int rows_;
  std::vector<std::vector<int>> cells_;  // per cell, the boxes that touch it
  std::vector<PixelRect> boxes_;
};
