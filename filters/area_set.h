// Areas as the filters test them: each its outlines less its holes; a set of
// them holds a point when any of them does.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/ring_index.h"

// A polygon (one outline, its holes) or, as an Osmosis .poly file has it,
// several outlines less several holes.
class Area {
 public:
  Area(const std::vector<std::vector<GeoPoint>>& outlines,
       const std::vector<std::vector<GeoPoint>>& holes);
  Area(Area&&) = default;
  Area& operator=(Area&&) = default;

  bool Contains(double lon, double lat) const;
  bool OutlineWithin(double lon, double lat, double metres) const;
  const DegreeBounds& Bounds() const { return bounds_; }

 private:
  std::vector<RingIndex> outlines_;
  std::vector<RingIndex> holes_;
  DegreeBounds bounds_;
};

using GeoRing = std::vector<GeoPoint>;

class AreaSet {
 public:
  void Add(Area area);
  // A polygon whose rings may cross the antimeridian or go round a pole: each
  // ring is made continuous (longitudes moved a turn where a step is over
  // 180 degrees), one round a pole is closed over it, and a polygon that then
  // reaches past +-180 is added once more a turn the other way.
  void AddPolygon(std::vector<GeoRing> outlines, std::vector<GeoRing> holes);
  // A grid of which areas reach into each cell, so that a point is tested
  // against the few near it: for sets of many areas (a country's islands, its
  // neighbours). Call once all are added; Add drops it.
  void Index();

  bool Contains(double lon, double lat) const;
  bool OutlineWithin(double lon, double lat, double metres) const;
  bool Empty() const { return areas_.empty(); }
  const DegreeBounds& Bounds() const { return bounds_; }

 private:
  std::vector<Area> areas_;
  DegreeBounds bounds_;
  // The areas of each cell: cell_areas_[cell_start_[c] .. cell_start_[c+1]); empty for no index.
  int columns_ = 0;
  int rows_ = 0;
  std::vector<std::uint32_t> cell_start_;
  std::vector<std::uint32_t> cell_areas_;
};

// The bounds grown by metres on every side (longitudes as at the bound
// nearer a pole; all of them near a pole).
DegreeBounds GrownBy(const DegreeBounds& bounds, double metres);
