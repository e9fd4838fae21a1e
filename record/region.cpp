#include "record/region.h"

namespace {

// The box is open and its bounds are the exact decimals 6.0677, 14.9646,
// 47.5226 and 54.9001, not the doubles nearest them. Each limit below is the
// first double inside the bound (worked out with exact fractions, checked by a test):
// the double nearest 6.0677 lies above it, so it is inside itself;
constexpr double kLowestLongitude = 0x1.845532617c1bep+2;
// the double nearest 14.9646 lies above it, so the one before it is the last inside;
constexpr double kHighestLongitude = 0x1.dede00d1b7175p+3;
// the double nearest 47.5226 lies below it, so the one after it is the first inside;
constexpr double kLowestLatitude = 0x1.7c2e48e8a71dfp+5;
// the double nearest 54.9001 lies above it, so the one before it is the last inside.
constexpr double kHighestLatitude = 0x1.b73367a0f9096p+5;

}  // namespace

bool InRegion(double x, double y, TRegion region) {
  if (region == TRegion::rgAll) return true;
  // Written so that a NaN fails every comparison and is dropped.
  return x >= kLowestLongitude && x <= kHighestLongitude && y >= kLowestLatitude &&
         y <= kHighestLatitude;
}
