// The spherical Mercator conversion and the choice of its direction.
#include "record/mercator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "record/number_text.h"

namespace {

TPoiRecord RecordAt(double x, double y) {
  TPoiRecord record;
  record.X = x;
  record.Y = y;
  record.X2 = -7.25;
  record.Y2 = 99.5;
  return record;
}

// Equal, or both not a number.
bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Worked example: a point in Berlin, to metres and back.
TEST(Mercator, BerlinToMetresAndBack) {
  TPoiRecord record = RecordAt(13.404954, 52.520007);
  LongLatToMercator(record);
  EXPECT_EQ(FormatFixed(record.X, kMetrePrecision, kMetreDecimals), "1490566");
  EXPECT_EQ(FormatFixed(record.Y, kMetrePrecision, kMetreDecimals), "6887001");

  record = RecordAt(1490566, 6887001);
  MercatorToLongLat(record);
  EXPECT_NEAR(record.X, 13.40495, 1E-5);
  EXPECT_NEAR(record.Y, 52.52001, 1E-5);
}

TEST(Mercator, OriginBothWays) {
  TPoiRecord record = RecordAt(0, 0);
  MercatorToLongLat(record);
  EXPECT_EQ(record.X, 0);
  EXPECT_EQ(record.Y, 0);

  record = RecordAt(0, 0);
  LongLatToMercator(record);
  EXPECT_EQ(record.X, 0);
  EXPECT_NEAR(record.Y, 0, 1E-9);  // tan(pi/4) is not exactly 1 in floating point
}

// Northern latitudes take a faster tan; the metres must be the same bits as
// the library's tan and log in extended precision give.
TEST(Mercator, NorthernMetresAreTheLibrarysToTheBit) {
  auto library_metres = [](double latitude) {
    using Extended = long double;
    constexpr Extended kPi = std::numbers::pi_v<Extended>;
    const double angle = static_cast<double>(kPi * latitude / 360 + kPi / 4);
    const double stretched = static_cast<double>(std::log(std::tan(Extended{angle})));
    return static_cast<double>(Extended{stretched} * EarthRadius);
  };
  std::vector<double> latitudes = {1e-300,
                                   1e-12,
                                   1e-6,
                                   0.001,
                                   0.5,
                                   1,
                                   30,
                                   45,
                                   52.52,
                                   60,
                                   80,
                                   85.0511287798,
                                   89.9,
                                   89.99999999,
                                   90,
                                   std::nextafter(90.0, 0.0),
                                   std::nextafter(90.0, 91.0),
                                   91,
                                   180,
                                   -0.0,
                                   -45};
  std::mt19937_64 random(20261215);
  std::uniform_real_distribution<double> north(0, 90);
  for (int i = 0; i < 300000; ++i) latitudes.push_back(north(random));
  // Five decimals, as the device CSV holds them, land on rounding boundaries more often.
  for (int i = 0; i < 9000000; i += 31) latitudes.push_back(i / 100000.0);
  for (const double latitude : latitudes) {
    TPoiRecord record = RecordAt(0, latitude);
    LongLatToMercator(record);
    ASSERT_TRUE(SameValue(record.Y, library_metres(latitude))) << std::hexfloat << latitude;
  }
}

TEST(Mercator, LeavesTheSecondPairAlone) {
  TPoiRecord record = RecordAt(13.4, 52.5);
  LongLatToMercator(record);
  MercatorToLongLat(record);
  EXPECT_EQ(record.X2, -7.25);
  EXPECT_EQ(record.Y2, 99.5);
}

TEST(Mercator, ConvertCoordinatesChoosesTheDirection) {
  TPoiRecord to_metres = RecordAt(13.4, 52.5);
  LongLatToMercator(to_metres);
  TPoiRecord to_degrees = RecordAt(13.4, 52.5);
  MercatorToLongLat(to_degrees);
  const TPoiRecord unchanged = RecordAt(13.4, 52.5);

  using enum TNumberForm;
  const struct {
    TNumberForm input;
    TNumberForm output;
    const TPoiRecord& expected;
  } cases[] = {
      {nfLongLat, nfMercator, to_metres},
      {nfMercator, nfLongLat, to_degrees},
      {nfLongLat, nfLongLat, unchanged},
      {nfMercator, nfMercator, unchanged},
  };
  for (const auto& c : cases) {
    TPoiRecord record = RecordAt(13.4, 52.5);
    ConvertCoordinates(record, c.input, c.output);
    EXPECT_EQ(record.X, c.expected.X) << static_cast<int>(c.input) << static_cast<int>(c.output);
    EXPECT_EQ(record.Y, c.expected.Y) << static_cast<int>(c.input) << static_cast<int>(c.output);
  }
}

// Latitudes outside the open range -90..90 and values that are not finite have
// no meaningful northing; these record what the conversion gives for them.
TEST(Mercator, LatitudesWithoutAResult) {
  const double infinity = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  TPoiRecord record = RecordAt(0, 90);
  LongLatToMercator(record);
  EXPECT_NEAR(record.Y, 2.378E8, 1E6);  // tan of the rounded pi/2 is finite

  const struct {
    double latitude;
    double northing;
  } cases[] = {
      {-90, -infinity},  // ln(tan(0))
      {91, nan},         // ln of a negative tangent
      {nan, nan},
      {infinity, nan},
  };
  for (const auto& c : cases) {
    record = RecordAt(0, c.latitude);
    LongLatToMercator(record);
    EXPECT_TRUE(SameValue(record.Y, c.northing)) << c.latitude << " gives " << record.Y;
  }

  record = RecordAt(infinity, 5E9);  // a northing beyond about 4.5e9 m overflows exp
  MercatorToLongLat(record);
  EXPECT_EQ(record.X, infinity);
  EXPECT_EQ(record.Y, 90);
}

}  // namespace
