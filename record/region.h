// The region filter: a fixed longitude/latitude box around Germany.
#pragma once

#include "record/poi_record.h"

// The box as the decimals that bound it, in degrees, as the map draws it. The
// filter compares with the first doubles inside these decimals (region.cpp).
struct DegreeBox {
  double west;
  double east;
  double south;
  double north;
};
inline constexpr DegreeBox kGermanyBox = {6.0677, 14.9646, 47.5226, 54.9001};

// True when a record at (x, y) may be written. A coordinate that is not a
// number is never inside. The pass counts what it drops.
bool InRegion(double x, double y, TRegion region);
