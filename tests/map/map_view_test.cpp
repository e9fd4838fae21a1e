// The projection the map draws with and the view transform: project,
// unproject, zoom about a point, pan, fit.
#include "map/map_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "record/mercator.h"

namespace {

// The map's double-precision projection against the pass's 80-bit one.
TEST(MapProjection, AgreesWithTheConversionsOfAPass) {
  const struct {
    double longitude, latitude;
  } cases[] = {
      {0, 0},        {13.404954, 52.520007}, {-122.4194, 37.7749}, {179.999, -16.5},
      {-180, 85.05}, {151.2093, -33.8688},   {6.0677, 47.5226},    {0, -89.999},
  };
  for (const auto& c : cases) {
    TPoiRecord record;
    record.X = c.longitude;
    record.Y = c.latitude;
    LongLatToMercator(record);
    const MapPoint metres = MetresOfDegrees(c.longitude, c.latitude);
    EXPECT_NEAR(metres.x, record.X, 1e-6) << c.longitude << ", " << c.latitude;
    EXPECT_NEAR(metres.y, record.Y, 1e-4) << c.longitude << ", " << c.latitude;

    MercatorToLongLat(record);
    const MapPoint degrees = DegreesOfMetres(metres);
    EXPECT_NEAR(degrees.x, record.X, 1e-9) << c.longitude << ", " << c.latitude;
    EXPECT_NEAR(degrees.y, record.Y, 1e-9) << c.longitude << ", " << c.latitude;
  }
}

TEST(MapProjection, TheSquareWorldReachesAbout85Degrees) {
  EXPECT_NEAR(MetresOfDegrees(180, 0).x, kHalfWorld, 1e-6);
  EXPECT_NEAR(DegreesOfMetres({0, kHalfWorld}).y, 85.0511, 1e-4);
}

constexpr MapView kView{{1000, 2000}, 10, 200, 100};

TEST(MapView, PixelsAndMetresBothWays) {
  const struct {
    MapPoint metres, pixel;
  } cases[] = {
      {{1000, 2000}, {100, 50}},   // the centre is the image's middle
      {{0, 2500}, {0, 0}},         // the top left corner
      {{2000, 1500}, {200, 100}},  // the bottom right corner
      {{1005, 1995}, {100.5, 50.5}},
  };
  for (const auto& c : cases) {
    const MapPoint pixel = ToPixel(kView, c.metres);
    EXPECT_DOUBLE_EQ(pixel.x, c.pixel.x);
    EXPECT_DOUBLE_EQ(pixel.y, c.pixel.y);
    const MapPoint metres = ToMetres(kView, c.pixel);
    EXPECT_DOUBLE_EQ(metres.x, c.metres.x);
    EXPECT_DOUBLE_EQ(metres.y, c.metres.y);
  }
  const MapBox visible = VisibleBox(kView);
  EXPECT_DOUBLE_EQ(visible.left, 0);
  EXPECT_DOUBLE_EQ(visible.right, 2000);
  EXPECT_DOUBLE_EQ(visible.bottom, 1500);
  EXPECT_DOUBLE_EQ(visible.top, 2500);
}

TEST(MapView, ZoomKeepsThePointUnderThePointer) {
  const struct {
    MapPoint pixel;
    double factor;
    double metres_per_pixel;
  } cases[] = {
      {{100, 50}, 2, 5},     // about the middle: the centre stays
      {{0, 0}, 2, 5},        // about a corner
      {{150, 20}, 0.5, 20},  // out
      {{37.5, 81.25}, 1.25, 8},
      {{10, 10}, 1e6, kFinestMetresPerPixel},  // no closer than the finest scale
  };
  for (const auto& c : cases) {
    const MapView zoomed = ZoomAbout(kView, c.pixel, c.factor);
    EXPECT_DOUBLE_EQ(zoomed.metres_per_pixel, c.metres_per_pixel);
    const MapPoint before = ToMetres(kView, c.pixel);
    const MapPoint after = ToMetres(zoomed, c.pixel);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
  }
}

TEST(MapView, ZoomOutStopsAtTheWholeWorld) {
  const MapView zoomed = ZoomAbout(kView, {0, 0}, 1e-9);
  EXPECT_DOUBLE_EQ(zoomed.metres_per_pixel, 2 * kHalfWorld / 100);
  EXPECT_DOUBLE_EQ(zoomed.metres_per_pixel, CoarsestMetresPerPixel(200, 100));
}

TEST(MapView, PanMovesTheMapWithTheDrag) {
  const MapView moved = Pan(kView, 30, -20);
  // What was under (100, 50) is now under (130, 30).
  const MapPoint pixel = ToPixel(moved, {1000, 2000});
  EXPECT_DOUBLE_EQ(pixel.x, 130);
  EXPECT_DOUBLE_EQ(pixel.y, 30);
  EXPECT_DOUBLE_EQ(moved.metres_per_pixel, kView.metres_per_pixel);

  // The centre stays inside the world however far the drag goes: north and
  // south it stops at the edge, east and west the world comes round again.
  const MapView far = Pan(kView, -1e12, 1e12);
  EXPECT_GE(far.centre.x, -kHalfWorld);
  EXPECT_LT(far.centre.x, kHalfWorld);
  EXPECT_DOUBLE_EQ(far.centre.y, kHalfWorld);
  // A drag across 180 degrees east comes out at the west: 179 E dragged 2 degrees on is 179 W.
  MapView date_line = kView;
  date_line.centre = MetresOfDegrees(179, 0);
  date_line.metres_per_pixel = MetresOfDegrees(1, 0).x;  // a degree a pixel
  EXPECT_NEAR(Pan(date_line, -2, 0).centre.x, MetresOfDegrees(-179, 0).x, 1e-6);
}

TEST(MapView, AViewAcross180DegreesShowsBothCopiesOfTheWorld) {
  MapView view = kView;  // 200 x 100 pixels
  view.metres_per_pixel = MetresOfDegrees(1, 0).x;
  view.centre = MetresOfDegrees(179, 0);
  EXPECT_EQ(WorldCopies(view), (std::vector<double>{0, kWorldWidth}));
  view.centre = MetresOfDegrees(-179, 0);
  EXPECT_EQ(WorldCopies(view), (std::vector<double>{-kWorldWidth, 0}));
  view.centre = MetresOfDegrees(0, 0);
  EXPECT_EQ(WorldCopies(view), (std::vector<double>{0}));
  // A mark at 179 W is drawn just east of a view around 179 E, not a world away.
  view.centre = MetresOfDegrees(179, 0);
  EXPECT_NEAR(ToPixel(view, NearestCopy(view, MetresOfDegrees(-179, 0))).x, 102, 1e-6);
  EXPECT_NEAR(WrappedX(MetresOfDegrees(181, 0).x), MetresOfDegrees(-179, 0).x, 1e-6);
}

TEST(MapView, FitShowsTheBoxWholeWithItsMargin) {
  const struct {
    MapBox box;
    int width, height, margin;
    double metres_per_pixel;  // the box's wider side fills the image less the margins
  } cases[] = {
      {{0, 0, 1000, 500}, 120, 120, 10, 10},      // width decides
      {{0, 0, 1000, 5000}, 120, 120, 10, 50},     // height decides
      {{-500, -500, 500, 500}, 1010, 60, 5, 20},  // a flat image
      {{7, 7, 7, 7}, 110, 110, 5, 10},            // one point: a kilometre around it
  };
  for (const auto& c : cases) {
    const MapView view = Fit(c.box, c.width, c.height, c.margin);
    EXPECT_DOUBLE_EQ(view.metres_per_pixel, c.metres_per_pixel);
    EXPECT_DOUBLE_EQ(view.centre.x, (c.box.left + c.box.right) / 2);
    EXPECT_DOUBLE_EQ(view.centre.y, (c.box.bottom + c.box.top) / 2);
    const MapPoint top_left = ToPixel(view, {c.box.left, c.box.top});
    const MapPoint bottom_right = ToPixel(view, {c.box.right, c.box.bottom});
    EXPECT_GE(top_left.x, c.margin - 1e-9);
    EXPECT_GE(top_left.y, c.margin - 1e-9);
    EXPECT_LE(bottom_right.x, c.width - c.margin + 1e-9);
    EXPECT_LE(bottom_right.y, c.height - c.margin + 1e-9);
  }
}

TEST(MapView, FitOfNothingShowsTheWorld) {
  const MapView view = Fit(MapBox{}, 400, 200, 10);
  EXPECT_DOUBLE_EQ(view.metres_per_pixel, CoarsestMetresPerPixel(400, 200));
  EXPECT_DOUBLE_EQ(view.centre.x, 0);
  EXPECT_DOUBLE_EQ(view.centre.y, 0);
}

TEST(MapView, KeepInSightMovesOnlyAsFarAsNeeded) {
  // Already inside the margin: the view stays.
  const MapView same = KeepInSight(kView, {1000, 2000}, 20);
  EXPECT_DOUBLE_EQ(same.centre.x, kView.centre.x);
  EXPECT_DOUBLE_EQ(same.centre.y, kView.centre.y);
  // 10 px beyond the right edge, 20 px margin: moved left by 30 px, not up or down.
  const MapView moved = KeepInSight(kView, {2100, 2000}, 20);
  EXPECT_DOUBLE_EQ(ToPixel(moved, {2100, 2000}).x, 180);
  EXPECT_DOUBLE_EQ(ToPixel(moved, {2100, 2000}).y, 50);
  // A point with no place leaves the view alone.
  const MapView unplaced = KeepInSight(kView, {NAN, 0}, 20);
  EXPECT_DOUBLE_EQ(unplaced.centre.x, kView.centre.x);
}

TEST(MapView, KeepInSightOfAViewSmallerThanItsMarginsBringsThePointToTheMiddle) {
  // kView is 200 x 100 pixels: a margin of 60 leaves no row 60 pixels inside
  // both edges, so the point goes to the middle row; across, 60 still fits.
  const struct {
    MapPoint pixel;
    int margin;
    MapPoint kept_at;
  } cases[] = {
      {{100, 50}, 60, {100, 50}},   // in the middle: the view stays
      {{100, -30}, 60, {100, 50}},  // above
      {{100, 130}, 60, {100, 50}},  // below
      {{250, 20}, 60, {140, 50}},   // beyond the right edge too
      {{-10, 99}, 60, {60, 50}},    // beyond the left edge, on the bottom row
      {{250, 20}, 120, {100, 50}},  // too small both ways: the very middle
      {{30, 70}, 1000, {100, 50}},
  };
  for (const auto& c : cases) {
    const MapPoint point = ToMetres(kView, c.pixel);
    const MapPoint pixel = ToPixel(KeepInSight(kView, point, c.margin), point);
    EXPECT_NEAR(pixel.x, c.kept_at.x, 1e-9) << c.pixel.x << ", " << c.pixel.y << " " << c.margin;
    EXPECT_NEAR(pixel.y, c.kept_at.y, 1e-9) << c.pixel.x << ", " << c.pixel.y << " " << c.margin;
  }
}

}  // namespace
