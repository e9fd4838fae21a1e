#include "formats/crs_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

using Direction = CrsTransform::Direction;

TPoiRecord PointAt(double x, double y) {
  TPoiRecord record;
  record.X = record.X2 = x;
  record.Y = record.Y2 = y;
  return record;
}

std::unique_ptr<CrsTransform> Made(const std::string& crs, Direction direction) {
  std::string error;
  auto transform = CrsTransform::Create(crs, direction, error);
  EXPECT_TRUE(transform) << crs << ": " << error;
  return transform;
}

// The expected values are cs2cs's (PROJ 9.1), given in each CRS's own axis
// order and here in the files' order: easting or longitude first.
TEST(CrsTransformTest, TakesAndGivesEastingOrLongitudeFirstWhateverTheCrsOrder) {
  const struct {
    const char* crs;
    double x, y;  // Berlin, 13.40495 E 52.52001 N
  } cases[] = {
      {"EPSG:25832", 798809.3446, 5828000.8042},
      {"EPSG:31467", 3799001.1072, 5829896.0958},  // defined northing first
      {"EPSG:3857", 1492232.2081, 6894701.6307},
      {"EPSG:4258", 13.40495, 52.52001},  // defined latitude first
      {"+proj=utm +zone=32 +ellps=GRS80 +units=m", 798809.3446, 5828000.8042},
      {"ETRS89 / UTM zone 32N", 798809.3446, 5828000.8042},  // a name, spelt as PROJ does
  };
  for (const auto& c : cases) {
    TPoiRecord record = PointAt(13.40495, 52.52001);
    ASSERT_TRUE(Made(c.crs, Direction::from_degrees)->Transform(record)) << c.crs;
    EXPECT_NEAR(record.X, c.x, 1e-4) << c.crs;
    EXPECT_NEAR(record.Y, c.y, 1e-4) << c.crs;
    ASSERT_TRUE(Made(c.crs, Direction::to_degrees)->Transform(record)) << c.crs;
    EXPECT_NEAR(record.X, 13.40495, 1e-9) << c.crs;
    EXPECT_NEAR(record.Y, 52.52001, 1e-9) << c.crs;
  }
}

TEST(CrsTransformTest, TellsInProjsWordsWhatItCannotMake) {
  const struct {
    const char* crs;
    const char* error;  // the start of what is told
  } cases[] = {
      {"EPSG:99999", "EPSG:99999: crs not found"},
      // PROJ would take the nearest name it knows.
      {"foo", "foo: names no coordinate system; the nearest name PROJ knows is 'Amersfoort'"},
      {"utm", "utm: several objects matching this name"},
      {"+proj=nonsense", "+proj=nonsense: "},
      // Coordinates in space and heights place nothing on a map.
      {"EPSG:4978", "EPSG:4978: places no points on a map"},
      {"EPSG:5783", "EPSG:5783: places no points on a map"},
      // An operation, no CRS.
      {"urn:ogc:def:coordinateOperation:EPSG::1149",
       "urn:ogc:def:coordinateOperation:EPSG::1149: not a coordinate reference system"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CrsTransform::Create(c.crs, Direction::to_degrees, error)) << c.crs;
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

// A point PROJ cannot place leaves the record as it was and says why.
TEST(CrsTransformTest, APointOutsideTheDomainIsRefusedAndLeftAsItWas) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* crs;
    Direction direction;
    double x, y;
  } cases[] = {
      {"EPSG:25832", Direction::to_degrees, 1e12, 1e12},
      {"EPSG:25832", Direction::from_degrees, 13.4, 95},
      {"EPSG:3857", Direction::from_degrees, 13.4, 91},
      {"EPSG:25832", Direction::to_degrees, nan, 5828000},
      {"EPSG:4326", Direction::to_degrees, 798809, 5828000},  // metres read as degrees
  };
  for (const auto& c : cases) {
    TPoiRecord record = PointAt(c.x, c.y);
    auto transform = Made(c.crs, c.direction);
    EXPECT_FALSE(transform->Transform(record)) << c.crs << " " << c.y;
    EXPECT_FALSE(transform->Reason().empty());
    EXPECT_EQ(record.Y, c.y);
  }
  // Refusing one point does not hold on to the next.
  auto transform = Made("EPSG:25832", Direction::from_degrees);
  TPoiRecord outside = PointAt(13.4, 95);
  TPoiRecord berlin = PointAt(13.40495, 52.52001);
  EXPECT_FALSE(transform->Transform(outside));
  EXPECT_TRUE(transform->Transform(berlin));
}

TEST(CrsTransformTest, TheSecondPointIsTransformedOnlyWhereItDiffers) {
  auto transform = Made("EPSG:25832", Direction::from_degrees);
  TPoiRecord same = PointAt(13.40495, 52.52001);
  ASSERT_TRUE(transform->Transform(same));
  EXPECT_EQ(same.X2, same.X);
  EXPECT_EQ(same.Y2, same.Y);

  TPoiRecord apart = PointAt(13.40495, 52.52001);
  apart.X2 = 6.95;
  apart.Y2 = 50.94;
  ASSERT_TRUE(transform->Transform(apart));
  EXPECT_NEAR(apart.X, 798809.3446, 1e-4);
  EXPECT_NEAR(apart.X2, 355973.177, 1e-3);

  TPoiRecord bad_second = PointAt(13.40495, 52.52001);
  bad_second.Y2 = 95;
  EXPECT_FALSE(transform->Transform(bad_second));
  EXPECT_EQ(bad_second.X, 13.40495);  // nothing changed
  EXPECT_TRUE(transform->Reason().starts_with("X2, Y2: "));
}

// About a millimetre: three decimals of metres, nine of degrees.
TEST(CrsTransformTest, DigitsFollowTheCrsUnits) {
  EXPECT_EQ(Made("EPSG:25832", Direction::from_degrees)->Digits().decimals, 3);
  EXPECT_EQ(Made("EPSG:4258", Direction::from_degrees)->Digits().decimals, 9);
  EXPECT_EQ(Made("EPSG:25832+5783", Direction::from_degrees)->Digits().decimals, 3);
}

}  // namespace
