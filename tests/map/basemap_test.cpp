// The basemap's layout: the built-in one loads whole, a small one by hand
// shows how rings and strokes come from the arcs, and broken bytes are refused.
#include "map/basemap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::string Varint(std::uint64_t value) {
  std::string bytes;
  do {
    const auto low = static_cast<char>(value & 0x7F);
    value >>= 7;
    bytes += value != 0 ? static_cast<char>(low | 0x80) : low;
  } while (value != 0);
  return bytes;
}

std::string Zigzag(std::int64_t value) {
  return Varint(value >= 0 ? std::uint64_t(value) * 2 : std::uint64_t(-value) * 2 - 1);
}

// The magic and a grid of whole degrees: lon = x, lat = y.
std::string Header() {
  std::string bytes = "POIBASE1";
  const double grid[4] = {0, 0, 1, 1};
  bytes.append(reinterpret_cast<const char*>(grid), sizeof grid);
  return bytes;
}

std::string Arc(const std::vector<std::pair<int, int>>& deltas) {
  std::string bytes = Varint(deltas.size());
  for (const auto& [x, y] : deltas) bytes += Zigzag(x) + Zigzag(y);
  return bytes;
}

std::string Country(const std::string& name, int iso,
                    const std::vector<std::vector<std::int64_t>>& rings) {
  std::string bytes = Varint(name.size()) + name + Varint(iso) + Varint(rings.size());
  for (const auto& ring : rings) {
    bytes += Varint(ring.size());
    for (const std::int64_t ref : ring) bytes += Zigzag(ref);
  }
  return bytes;
}

// Two squares side by side sharing the edge x = 0, and one square across the antimeridian.
std::string SmallBasemap() {
  return Header() + Varint(4) + Arc({{0, 0}, {0, 10}}) +            // 0: the shared edge, up
         Arc({{0, 10}, {-10, 0}, {0, -10}, {10, 0}}) +              // 1: west square's coast
         Arc({{0, 0}, {10, 0}, {0, 10}, {-10, 0}}) +                // 2: east square's coast
         Arc({{170, 0}, {-340, 0}, {0, 10}, {340, 0}, {0, -10}}) +  // 3: across 180 degrees
         Varint(3) + Country("West", 1, {{0, 1}}) + Country("East", 2, {{~0, 2}}) +
         Country("Dateline", 3, {{3}});
}

TEST(Basemap, TheBuiltInOneHoldsEveryCountryOfNaturalEarth50m) {
  const Basemap& basemap = BuiltInBasemap();
  // countries-50m.json of world-atlas 2.0.2, as scripts/make-basemap.py counts them.
  EXPECT_EQ(basemap.countries.size(), 241u);
  const std::size_t rings =
      std::accumulate(basemap.countries.begin(), basemap.countries.end(), std::size_t{0},
                      [](std::size_t sum, const BasemapCountry& c) { return sum + c.ring_count; });
  EXPECT_EQ(rings, 1629u);
  // Drawn: every ring, and those across the antimeridian (Russia twice, Fiji,
  // Antarctica's two round the pole) once or twice more.
  EXPECT_GT(basemap.rings.size(), 1629u);
  EXPECT_LT(basemap.rings.size(), 1629u + 12);
  EXPECT_FALSE(basemap.coasts.empty());
  EXPECT_FALSE(basemap.borders.empty());

  const auto germany = std::find_if(basemap.countries.begin(), basemap.countries.end(),
                                    [](const BasemapCountry& c) { return c.name == "Germany"; });
  ASSERT_NE(germany, basemap.countries.end());
  EXPECT_EQ(germany->iso_number, 276);
  // Berlin lies inside the box of some ring.
  const MapPoint berlin = MetresOfDegrees(13.4, 52.5);
  EXPECT_TRUE(std::any_of(basemap.rings.begin(), basemap.rings.end(),
                          [&](const BasemapLine& ring) { return ring.box.Contains(berlin); }));
}

TEST(Basemap, RingsJoinArcsAndStrokesTellCoastsFromBorders) {
  std::string error;
  const std::optional<Basemap> basemap = ReadBasemap(SmallBasemap(), error);
  ASSERT_TRUE(basemap) << error;
  ASSERT_EQ(basemap->countries.size(), 3u);
  EXPECT_EQ(basemap->countries[1].name, "East");
  EXPECT_EQ(basemap->countries[1].iso_number, 2);
  EXPECT_EQ(basemap->countries[1].ring_count, 1u);

  // West, East, and the dateline square on both sides of 180 degrees.
  ASSERT_EQ(basemap->rings.size(), 4u);
  // The arcs' shared end points are taken once: 4 corners and the closing point.
  EXPECT_EQ(basemap->rings[0].points.size(), 5u);
  EXPECT_EQ(basemap->rings[1].points.size(), 5u);
  const MapPoint east_corner = MetresOfDegrees(10, 10);
  EXPECT_NEAR(basemap->rings[1].box.right, east_corner.x, 1e-6);
  EXPECT_NEAR(basemap->rings[1].box.top, east_corner.y, 1e-6);
  // Across 180 degrees: once reaching east past the edge, once west of the other edge.
  EXPECT_NEAR(basemap->rings[2].box.left, MetresOfDegrees(170, 0).x, 1e-6);
  EXPECT_NEAR(basemap->rings[2].box.right, MetresOfDegrees(190, 0).x, 1e-6);
  EXPECT_NEAR(basemap->rings[3].box.left, MetresOfDegrees(-190, 0).x, 1e-6);

  // The shared edge is the border; the dateline square's coast is cut where it crosses.
  ASSERT_EQ(basemap->borders.size(), 1u);
  EXPECT_EQ(basemap->borders[0].points.size(), 2u);
  EXPECT_EQ(basemap->coasts.size(),
            4u);  // West's, East's, and the two sides of the dateline square
}

TEST(Basemap, BrokenBytesAreRefused) {
  const std::string whole = SmallBasemap();
  const struct {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"POIBASE2" + whole.substr(8), "another magic"},
      {Header().substr(0, 20), "cut short in the grid"},
      {whole.substr(0, whole.size() - 1), "cut short in the last ring"},
      {whole + "x", "bytes after the last country"},
      {Header() + Varint(1) + Arc({{0, 0}}), "an arc of one point"},
      {Header() + Varint(0) + Varint(1) + Country("X", 0, {{0}}), "a ring names a missing arc"},
      {Header() + std::string(11, '\xff'), "a number longer than 64 bits"},
      {Header() + Varint(1000), "more arcs than bytes"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadBasemap(c.bytes, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}

}  // namespace
