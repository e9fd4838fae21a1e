// The Germany box: open, with bounds that are exact decimals.
#include "record/region.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "record/number_text.h"

namespace {

__extension__ typedef __int128 Int128;

// Sign of (value - ten_thousandths / 10^4), exactly: value is
// significand * 2^exponent, so both sides are scaled to integers.
int CompareWithDecimal(double value, std::int64_t ten_thousandths) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const Int128 significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
  // Only for doubles between 1 and 2048, where both sides fit in 128 bits.
  EXPECT_TRUE(value > 1 && value < 2048);
  const Int128 left = significand * 10000;
  const Int128 right = Int128{ten_thousandths} << -exponent;
  return (left > right) - (left < right);
}

bool Inside(double x, double y) { return InRegion(x, y, TRegion::rgGermany); }

// For each bound, the doubles around the one nearest it are inside exactly
// when they lie strictly on the inner side of the exact decimal.
TEST(InRegion, BoundsAreExactDecimals) {
  const struct {
    const char* text;
    std::int64_t decimal;  // the bound times 10^4
    bool is_longitude;
    int inner_side;  // +1: inside lies above the bound
  } bounds[] = {
      {"6.0677", 60677, true, +1},
      {"14.9646", 149646, true, -1},
      {"47.5226", 475226, false, +1},
      {"54.9001", 549001, false, -1},
  };
  for (const auto& bound : bounds) {
    double value = ParseNumber(bound.text).value();
    for (int step = 0; step < 4; ++step) value = std::nextafter(value, 0.0);
    for (int step = 0; step < 8; ++step, value = std::nextafter(value, 100.0)) {
      const bool expected = CompareWithDecimal(value, bound.decimal) == bound.inner_side;
      const bool inside = bound.is_longitude ? Inside(value, 50) : Inside(10, value);
      EXPECT_EQ(inside, expected) << bound.text << " " << std::hexfloat << value;
    }
  }
}

// Worked examples, with the neighbouring double on the other side of each bound.
TEST(InRegion, ParsedBounds) {
  const double lowest_x = ParseNumber("6.0677").value();
  const double highest_x = ParseNumber("14.9646").value();
  const double lowest_y = ParseNumber("47.5226").value();
  const double highest_y = ParseNumber("54.9001").value();
  EXPECT_TRUE(Inside(lowest_x, 50));  // that double lies just above 6.0677
  EXPECT_FALSE(Inside(std::nextafter(lowest_x, 0.0), 50));
  EXPECT_FALSE(Inside(highest_x, 50));
  EXPECT_TRUE(Inside(std::nextafter(highest_x, 0.0), 50));
  EXPECT_FALSE(Inside(10, lowest_y));
  EXPECT_TRUE(Inside(10, std::nextafter(lowest_y, 100.0)));
  EXPECT_FALSE(Inside(10, highest_y));
  EXPECT_TRUE(Inside(10, std::nextafter(highest_y, 0.0)));
}

TEST(InRegion, DropsWhatIsOutsideOrNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(Inside(13.4, 52.5));
  EXPECT_FALSE(Inside(2.35, 48.86));
  EXPECT_FALSE(Inside(nan, 50));
  EXPECT_FALSE(Inside(10, nan));
  EXPECT_FALSE(Inside(1490566, 6887001));  // metres
}

TEST(InRegion, AllKeepsEverything) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double x : {13.4, 2.35, nan, 1490566.0}) EXPECT_TRUE(InRegion(x, x, TRegion::rgAll)) << x;
}

}  // namespace
