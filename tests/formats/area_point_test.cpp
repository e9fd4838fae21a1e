#include "formats/area_point.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Ring RingOf(std::vector<PlanePoint> points, bool hole = false) { return {std::move(points), hole}; }

// A U three wide and three high whose notch (one wide, two deep) holds the centroid.
const Ring kU = RingOf({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}, {0, 0}});
const Ring kSquare = RingOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}});
const Ring kCentreHole = RingOf({{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}}, true);

TEST(AreaPointTest, TheCentroidWhereItLiesInside) {
  struct Case {
    const char* what;
    std::vector<Ring> rings;
    PlanePoint expected;
  } cases[] = {
      {"a square", {kSquare}, {2, 2}},
      {"a square turned the other way", {RingOf({{0, 0}, {0, 4}, {4, 4}, {4, 0}})}, {2, 2}},
      // Worked by hand: the L's two rectangles weigh 8 at (1,2) and 4 at (3,1).
      {"an L", {RingOf({{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}})}, {5.0 / 3, 5.0 / 3}},
      {"a hole off the centre moves it away",
       {kSquare, RingOf({{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}, true)},
       {31.0 / 15, 31.0 / 15}},
  };
  for (const Case& c : cases) {
    const std::optional<PlanePoint> point = PointOnArea(c.rings);
    ASSERT_TRUE(point) << c.what;
    EXPECT_DOUBLE_EQ(point->x, c.expected.x) << c.what;
    EXPECT_DOUBLE_EQ(point->y, c.expected.y) << c.what;
  }
}

TEST(AreaPointTest, APointInsideWhereTheCentroidIsNot) {
  // The U's centroid (1.5, 19/14) lies in the notch: the line at its height
  // meets the area in [0,1] and [2,3], equally wide, and the first is taken.
  const Ring u[] = {kU};
  const std::optional<PlanePoint> in_u = PointOnArea(u);
  ASSERT_TRUE(in_u);
  EXPECT_DOUBLE_EQ(in_u->x, 0.5);
  EXPECT_DOUBLE_EQ(in_u->y, 19.0 / 14);
  EXPECT_TRUE(InsideRings(u, *in_u));

  // A square with a hole at its centre: the centroid is in the hole.
  const Ring holed[] = {kSquare, kCentreHole};
  const std::optional<PlanePoint> in_holed = PointOnArea(holed);
  ASSERT_TRUE(in_holed);
  EXPECT_DOUBLE_EQ(in_holed->x, 0.5);
  EXPECT_DOUBLE_EQ(in_holed->y, 2);
  EXPECT_TRUE(InsideRings(holed, *in_holed));
}

TEST(AreaPointTest, TwoOuterRingsWeighByTheirAreas) {
  // A multipolygon of squares of area 1 and 9: the centroid (10.4, 1.4) lies in the larger.
  const Ring apart[] = {RingOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}}),
                        RingOf({{10, 0}, {13, 0}, {13, 3}, {10, 3}})};
  const std::optional<PlanePoint> point = PointOnArea(apart);
  ASSERT_TRUE(point);
  EXPECT_TRUE(InsideRings(apart, *point));
  EXPECT_DOUBLE_EQ(point->x, 10.4);
  EXPECT_DOUBLE_EQ(point->y, 1.4);
}

TEST(AreaPointTest, RingsWithoutAnInside) {
  EXPECT_FALSE(PointOnArea({}));
  // All points on a line: one of them, never a point off the line.
  const Ring flat[] = {RingOf({{1, 1}, {2, 2}, {3, 3}, {1, 1}})};
  const std::optional<PlanePoint> point = PointOnArea(flat);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->x, point->y);
}

}  // namespace
