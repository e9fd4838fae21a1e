// --dedupe: the folded names and the distance, round the antimeridian and the poles.
#include "filters/duplicate_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(FoldedName, FoldsCaseAccentsAndBlanks) {
  struct Case {
    std::string name, folded;
  };
  // Windows-1252 bytes, as the record holds them.
  const Case cases[] = {
      {"Berlin", "berlin"},
      {"BERLIN  Mitte", "berlinmitte"},
      {"St. J\xFCrgen", "st.jurgen"},
      {"\xC4\xD6\xDC \xE4\xF6\xFC\xDF", "aouaouss"},
      {"Caf\xE9\t\xA0", "cafe"},
      {"\xC6r\xF8 \x8Cuvre \x8A\x9A\x8E\x9E\x9F", "aerooeuvresszzy"},
      {"\xD7\xF7", "\xD7\xF7"},  // the multiplication and division signs are no letters
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldedName(c.name), c.folded) << c.name;
}

TEST(DuplicateFinder, DropsTheSameNameWithinTheDistance) {
  DuplicateFinder finder(50);
  const GeoPoint berlin = {13.4050, 52.5200};
  const double step = 1 / 111195.0;  // a metre of latitude, in degrees
  EXPECT_FALSE(finder.SeenNear("Rathaus", berlin));
  EXPECT_TRUE(finder.SeenNear("RATHAUS", {berlin.lon, berlin.lat + 49 * step}));
  EXPECT_FALSE(finder.SeenNear("Rathaus", {berlin.lon, berlin.lat + 51 * step}));
  EXPECT_FALSE(finder.SeenNear("Rathaus Mitte", berlin));  // another name
  EXPECT_FALSE(finder.SeenNear("", berlin));               // no name is never a duplicate
  EXPECT_FALSE(finder.SeenNear("", berlin));
  EXPECT_EQ(finder.Kept(), 3u);
}

TEST(DuplicateFinder, FindsNeighboursInEveryCell) {
  // Pairs 40 m apart in every direction, wherever the cells' edges fall,
  // across the antimeridian and up to the poles.
  int pair = 0;
  for (const double lat : {0.0, 0.0002, 47.99999, 60.0, 89.9, 89.9995, -89.99999}) {
    for (const double lon : {-180.0, -179.99999, 0.0, 13.00031, 179.99999, 180.0}) {
      for (int bearing = 0; bearing < 360; bearing += 45) {
        DuplicateFinder finder(50);
        const double angle = bearing * 3.141592653589793 / 180;
        const double north = 40 * std::cos(angle) / 111195.0;
        double other_lat = lat + north;
        if (std::abs(other_lat) > 90) other_lat = std::copysign(180, other_lat) - other_lat;
        const double east = 40 * std::sin(angle) /
                            (111195.0 * std::max(1e-9, std::cos(lat * 3.141592653589793 / 180)));
        const GeoPoint a = {lon, lat};
        GeoPoint b = {std::remainder(lon + east, 360.0), other_lat};
        if (DistanceMetres(a, b) > 50) continue;  // near a pole the step east is longer
        EXPECT_FALSE(finder.SeenNear("H\xFCtte", a));
        EXPECT_TRUE(finder.SeenNear("H\xFCtte", b))
            << a.lon << "," << a.lat << " to " << b.lon << "," << b.lat;
        ++pair;
      }
    }
  }
  EXPECT_GT(pair, 250);
}

TEST(DuplicateFinder, MeasuresOnTheSphereNearThePoles) {
  DuplicateFinder finder(50);
  EXPECT_FALSE(finder.SeenNear("Station", {0, 89.9999}));
  EXPECT_TRUE(finder.SeenNear("Station", {180, 89.9999}));  // 22 m apart, over the pole
  EXPECT_FALSE(finder.SeenNear("Station", {0.5, 85}));
  EXPECT_FALSE(finder.SeenNear("Station", {1, 85}));  // 4.8 km east of the last
  EXPECT_FALSE(finder.SeenNear("Station", {0, -89.9999}));
}

TEST(DuplicateFinder, HoldsSixteenBytesAPoiKept) {
  DuplicateFinder finder(50);
  for (int i = 0; i < 100000; ++i) {
    finder.SeenNear("Name " + std::to_string(i), {i * 1e-3, 50});
  }
  EXPECT_EQ(finder.Kept(), 100000u);
  EXPECT_LE(finder.BytesHeld(), 100000u * 16 * 4 / 3 * 2);
}

}  // namespace
