// Distances on the sphere, rings and areas: the edges where a point-in-polygon
// test goes wrong (a point on an edge, a hole, the antimeridian, a pole).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "filters/area_set.h"
#include "filters/ring_index.h"
#include "filters/sphere.h"

namespace {

TEST(Sphere, MeasuresGreatCircles) {
  struct Case {
    GeoPoint a, b;
    double metres;
  };
  const double quarter = std::numbers::pi / 2 * kMeanEarthRadius;
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0},
      {{0, 0}, {1, 0}, kMetresPerDegree},          // a degree of the equator
      {{0, 89}, {180, 89}, 2 * kMetresPerDegree},  // over the pole, not round it
      {{0, 90}, {123, 90}, 0},                     // every longitude is the pole
      {{0, 90}, {0, -90}, 2 * quarter},
      {{179.5, 0}, {-179.5, 0}, kMetresPerDegree},  // across the antimeridian
      // Berlin to Munich: 504 km by the geodesic on WGS84, 0.2 % more on the mean sphere.
      {{13.4050, 52.5200}, {11.5820, 48.1351}, 504.4e3},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DistanceMetres(c.a, c.b), c.metres, c.metres * 2e-3 + 1e-6)
        << c.a.lon << "," << c.a.lat << " to " << c.b.lon << "," << c.b.lat;
  }
}

TEST(Sphere, CircleAgreesWithTheDistance) {
  // Places all round centres anywhere, the circle's quick answers included.
  int disagreements = 0, inside = 0;
  for (const GeoPoint centre : {GeoPoint{13.4, 52.5}, GeoPoint{179.9, 0}, GeoPoint{-180, -30},
                                GeoPoint{0, 89.5}, GeoPoint{45, -89.99}, GeoPoint{0, 0}}) {
    for (const double metres : {50.0, 12000.0, 300000.0, 6000000.0}) {
      const DistanceCircle circle(centre, metres);
      const double reach = 2.2 * metres / kMetresPerDegree;
      for (int i = 0; i < 4000; ++i) {
        const double lat = std::clamp(centre.lat + reach * (i % 63 / 31.0 - 1), -90.0, 90.0);
        const double lon = std::remainder(centre.lon + reach * (i % 71 / 35.0 - 1) * 3, 360.0);
        const bool within = DistanceMetres(centre, {lon, lat}) <= metres;
        inside += within;
        disagreements += circle.Holds({lon, lat}) != within;
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(inside, 5000);
}

const std::vector<GeoPoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const std::vector<GeoPoint> kRightSquare = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
const std::vector<GeoPoint> kHole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};

TEST(RingIndex, TellsInsideFromOutside) {
  const RingIndex square(kSquare);
  struct Case {
    double lon, lat;
    bool inside;
  };
  const Case cases[] = {
      {5, 5, true},       {0.001, 9.999, true},
      {-0.001, 5, false}, {10.001, 5, false},
      {5, 10.001, false}, {5, -1e-9, false},
      {1e9, 5, false},    {std::numeric_limits<double>::quiet_NaN(), 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(square.Contains(c.lon, c.lat), c.inside) << c.lon << "," << c.lat;
}

TEST(RingIndex, GivesAPointOnASharedEdgeToOneRingOnly) {
  const RingIndex left(kSquare), right(kRightSquare);
  // On the shared edge x = 10, at its lower end and along it.
  for (const double lat : {0.0, 0.5, 3.25, 5.0, 9.999999}) {
    EXPECT_NE(left.Contains(10, lat), right.Contains(10, lat)) << "at latitude " << lat;
  }
  // A slanted shared edge, run one way by one ring and the other way by the other.
  const RingIndex below(std::vector<GeoPoint>{{0, 0}, {3, 0}, {0, 7}});
  const RingIndex above(std::vector<GeoPoint>{{3, 0}, {3, 7}, {0, 7}});
  for (int i = 1; i < 100; ++i) {
    const double t = i / 100.0;
    const double lon = 3 - 3 * t, lat = 7 * t;
    EXPECT_NE(below.Contains(lon, lat), above.Contains(lon, lat)) << lon << "," << lat;
  }
}

TEST(RingIndex, AgreesWithAPlainTestOnAJaggedRing) {
  // A star of 2000 corners: most cells of its grid are crossed or close to it.
  std::vector<GeoPoint> star;
  for (int i = 0; i < 2000; ++i) {
    const double angle = 2 * std::numbers::pi * i / 2000;
    const double radius = i % 2 ? 1.0 : 3.0;
    star.push_back({radius * std::cos(angle), radius * std::sin(angle)});
  }
  const RingIndex index(star);
  int disagreements = 0;
  for (double lon = -3.1; lon <= 3.1; lon += 0.0437) {
    for (double lat = -3.1; lat <= 3.1; lat += 0.0491) {
      bool odd = false;
      for (std::size_t i = 0, j = star.size() - 1; i < star.size(); j = i++) {
        const GeoPoint a = star[i], b = star[j];
        if ((a.lat > lat) != (b.lat > lat) &&
            lon < a.lon + (lat - a.lat) * (b.lon - a.lon) / (b.lat - a.lat)) {
          odd = !odd;
        }
      }
      disagreements += odd != index.Contains(lon, lat);
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST(AreaSet, LeavesOutHolesAndJoinsPolygons) {
  AreaSet areas;
  areas.AddPolygon({kSquare}, {kHole});
  areas.AddPolygon({{{30, 30}, {31, 30}, {31, 31}}}, {});
  EXPECT_TRUE(areas.Contains(2, 2));
  EXPECT_FALSE(areas.Contains(5, 5));  // in the hole
  EXPECT_TRUE(areas.Contains(30.9, 30.1));
  EXPECT_FALSE(areas.Contains(20, 20));
}

TEST(AreaSet, ReachesAcrossTheAntimeridian) {
  // A ring from 170 E to 170 W, written as GeoJSON's writers often do.
  AreaSet areas;
  areas.AddPolygon({{{170, -10}, {-170, -10}, {-170, 10}, {170, 10}}}, {});
  EXPECT_TRUE(areas.Contains(175, 0));
  EXPECT_TRUE(areas.Contains(-175, 0));
  EXPECT_TRUE(areas.Contains(180, 0));
  EXPECT_FALSE(areas.Contains(0, 0));
  EXPECT_FALSE(areas.Contains(-160, 0));
}

TEST(AreaSet, ClosesARingRoundAPoleOverIt) {
  // Antarctica's kind of ring: once round the South Pole along 80 S.
  std::vector<GeoPoint> round;
  for (int lon = -180; lon < 180; lon += 10) round.push_back({static_cast<double>(lon), -80});
  round.push_back({-180, -80});
  AreaSet areas;
  areas.AddPolygon({round}, {});
  EXPECT_TRUE(areas.Contains(0, -85));
  EXPECT_TRUE(areas.Contains(179.9, -89.9));
  EXPECT_FALSE(areas.Contains(0, -70));
}

}  // namespace
