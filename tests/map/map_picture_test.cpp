// Pictures of known POIs, read back with Cairo: every dot, the box's edges and
// the grey of what the filter drops where the view transform puts them.
#include "map/map_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "map/layers/cluster_levels.h"
#include "record/number_text.h"
#include "record/region.h"
#include "support/temp_folder.h"

namespace {

std::string FormatCoordinate(double degrees) { return FormatFixed(degrees, 17, 12); }

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The colour of a pixel as 0xRRGGBB; a pixel off the image fails the test
// and reads as kOffTheImage, which is no colour.
constexpr std::uint32_t kOffTheImage = 0xff000000;
std::uint32_t PixelAt(cairo_surface_t* image, MapPoint pixel) {
  const double column = std::floor(pixel.x);
  const double row = std::floor(pixel.y);
  if (!(column >= 0 && column < cairo_image_surface_get_width(image) && row >= 0 &&
        row < cairo_image_surface_get_height(image))) {
    ADD_FAILURE() << "pixel " << pixel.x << ", " << pixel.y << " is off the image";
    return kOffTheImage;
  }
  const auto* data = cairo_image_surface_get_data(image) +
                     static_cast<std::size_t>(row) * cairo_image_surface_get_stride(image);
  return reinterpret_cast<const std::uint32_t*>(data)[static_cast<int>(column)] & 0xffffff;
}

constexpr int kWidth = 600;
constexpr int kHeight = 500;

class MapPictureTest : public TempFolderTest {
 protected:
  void SetUp() override {
    // Berlin and Munich inside the Germany box, Liege west of it.
    source_.path = Write("three.csv",
                         "Berlin,Mitte,13.404954,52.520007,,,,\r\n"
                         "M\xFCnchen,Marienplatz,11.575448,48.137393,,,,\r\n"
                         "Li\xE8ge,Gare,5.5667,50.6333,,,,\r\n");
    source_.region = TRegion::rgGermany;
    ASSERT_EQ(ReadMapPois(source_, {}, pois_).outcome, MapReadOutcome::read);
    scene_.basemap = &BuiltInBasemap();
    scene_.pois = &pois_;
    scene_.title = "three.csv";
    scene_.region_box = true;
    MapBox germany;
    germany.Add(MetresOfDegrees(kGermanyBox.west, kGermanyBox.south));
    germany.Add(MetresOfDegrees(kGermanyBox.east, kGermanyBox.north));
    view_ = Fit(germany, kWidth, kHeight, 60);
  }

  Surface DrawPng() {
    std::string error;
    EXPECT_TRUE(WriteMapPicture(Path("map.png"), PictureKind::png, view_, scene_, error)) << error;
    return Surface(cairo_image_surface_create_from_png(Path("map.png").c_str()));
  }

  MapPoint PixelOf(double longitude, double latitude) const {
    return ToPixel(view_, MetresOfDegrees(longitude, latitude));
  }

  MapPoiSource source_;
  MapPois pois_;
  MapScene scene_;
  MapView view_;
};

TEST_F(MapPictureTest, DotsBoxAndDroppedGreyWhereTheTransformPutsThem) {
  const Surface image = DrawPng();
  ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image.get()), kWidth);
  EXPECT_EQ(cairo_image_surface_get_height(image.get()), kHeight);

  EXPECT_EQ(PixelAt(image.get(), PixelOf(13.404954, 52.520007)), kDotColour);
  EXPECT_EQ(PixelAt(image.get(), PixelOf(11.575448, 48.137393)), kDotColour);
  EXPECT_EQ(PixelAt(image.get(), PixelOf(5.5667, 50.6333)), kDroppedColour);

  // Each edge of the box, halfway along it, and clear of it a few pixels outside.
  const MapPoint west = PixelOf(kGermanyBox.west, 51);
  const MapPoint east = PixelOf(kGermanyBox.east, 51);
  const MapPoint south = PixelOf(10, kGermanyBox.south);
  const MapPoint north = PixelOf(10, kGermanyBox.north);
  for (const MapPoint& edge : {west, east, south, north}) {
    EXPECT_EQ(PixelAt(image.get(), edge), kRegionBoxColour) << edge.x << ", " << edge.y;
  }
  EXPECT_NE(PixelAt(image.get(), {west.x - 4, west.y}), kRegionBoxColour);
  EXPECT_NE(PixelAt(image.get(), {east.x + 4, east.y}), kRegionBoxColour);
  EXPECT_NE(PixelAt(image.get(), {south.x, south.y + 4}), kRegionBoxColour);
  EXPECT_NE(PixelAt(image.get(), {north.x, north.y - 4}), kRegionBoxColour);
}

TEST_F(MapPictureTest, AKeptDotShowsOverADroppedOneAtTheSamePlace) {
  // Just inside and just outside the box's west edge: one pixel, two verdicts,
  // the kept one first in the file and then last.
  const std::string kept = "Kept,," + FormatCoordinate(kGermanyBox.west + 1e-7) + ",51,,,,\r\n";
  const std::string dropped =
      "Dropped,," + FormatCoordinate(kGermanyBox.west - 1e-7) + ",51,,,,\r\n";
  for (const std::string& bytes : {kept + dropped, dropped + kept}) {
    source_.path = Write("edge.csv", bytes);
    ASSERT_EQ(ReadMapPois(source_, {}, pois_).outcome, MapReadOutcome::read);
    ASSERT_EQ(pois_.dropped_count, 1);
    // One place, two POIs: a cluster of two, in the kept colour (left of its count).
    const Surface image = DrawPng();
    const MapPoint at = PixelOf(kGermanyBox.west, 51);
    EXPECT_EQ(PixelAt(image.get(), {at.x - 7, at.y}), kDotColour) << bytes;
  }
}

TEST_F(MapPictureTest, AClusterOfKeptAndDroppedPoisCountsItsKeptOnesInRed) {
  // 3 kept and 40 dropped POIs either side of the box's west edge: one cluster,
  // whose red marker must not claim the grey ones.
  std::string bytes;
  for (int i = 0; i < 3; ++i)
    bytes += "Kept,," + FormatCoordinate(kGermanyBox.west + 1e-4) + ",51,,,,\r\n";
  for (int i = 0; i < 40; ++i) {
    bytes += "Dropped,," + FormatCoordinate(kGermanyBox.west - 1e-4) + ",51,,,,\r\n";
  }
  source_.path = Write("mixed.csv", bytes);
  ASSERT_EQ(ReadMapPois(source_, {}, pois_).outcome, MapReadOutcome::read);
  MapRenderer renderer;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
  cairo_t* cairo = cairo_create(surface.get());
  renderer.Draw(cairo, view_, scene_);
  cairo_destroy(cairo);
  ASSERT_EQ(renderer.Pois().DrawnClusters().size(), 1u);
  const DrawnCluster& drawn = renderer.Pois().DrawnClusters().front();
  EXPECT_EQ(drawn.cluster.kept, 3);
  EXPECT_EQ(drawn.cluster.dropped, 40);
  EXPECT_EQ(drawn.cluster.Shown(), 3);
  EXPECT_DOUBLE_EQ(drawn.radius, ClusterRadius(3));
  const MapPoint at = PixelOf(kGermanyBox.west, 51);
  EXPECT_EQ(PixelAt(surface.get(), {at.x - drawn.radius + 2, at.y}), kDotColour);
}

TEST_F(MapPictureTest, WithoutTheFilterNoBoxAndNoGrey) {
  source_.region = TRegion::rgAll;
  ASSERT_EQ(ReadMapPois(source_, {}, pois_).outcome, MapReadOutcome::read);
  scene_.region_box = false;
  const Surface image = DrawPng();
  EXPECT_EQ(PixelAt(image.get(), PixelOf(5.5667, 50.6333)), kDotColour);
  EXPECT_NE(PixelAt(image.get(), PixelOf(kGermanyBox.west, 51)), kRegionBoxColour);
}

TEST_F(MapPictureTest, ManyPoisAreClustersNearAndADensityFarOut) {
  // 5,000 POIs a pixel apart around Berlin, and 5,000 more at one point in Paris.
  std::string bytes;
  const MapPoint berlin = PixelOf(13.4, 52.5);
  for (int i = 0; i < 5000; ++i) {
    const MapPoint place =
        DegreesOfMetres(ToMetres(view_, {std::floor(berlin.x) - 50 + i % 100 + 0.5,
                                         std::floor(berlin.y) - 25 + i / 100 + 0.5}));
    bytes += "P,," + FormatCoordinate(place.x) + "," + FormatCoordinate(place.y) + ",,,,\r\n";
  }
  for (int i = 0; i < 5000; ++i) bytes += "Paris,,2.35,48.85,,,,\r\n";
  source_.path = Write("many.csv", bytes);
  source_.region = TRegion::rgAll;
  ASSERT_EQ(ReadMapPois(source_, {}, pois_).outcome, MapReadOutcome::read);
  scene_.region_box = false;

  MapRenderer renderer;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
  auto draw = [&](const MapView& view) {
    cairo_t* cairo = cairo_create(surface.get());
    renderer.Draw(cairo, view, scene_);
    cairo_destroy(cairo);
  };
  // Germany: clusters, each POI in one of them, Paris's 5,000 in one.
  draw(view_);
  EXPECT_FALSE(renderer.DrewDensity());
  EXPECT_EQ(renderer.VisibleCount(), 10000);
  std::int64_t clustered = std::int64_t(renderer.Pois().Dots().size());
  bool paris = false;
  for (const DrawnCluster& drawn : renderer.Pois().DrawnClusters()) {
    clustered += drawn.cluster.Count();
    paris |= drawn.cluster.Count() == 5000;
  }
  EXPECT_EQ(clustered, 10000);
  EXPECT_TRUE(paris);

  // The world: the density layer, where one busy point is a blob, not a speck.
  const MapView world = Fit(MapBox{}, kWidth, kHeight, 0);
  draw(world);
  EXPECT_TRUE(renderer.DrewDensity());
  EXPECT_EQ(renderer.VisibleCount(), 10000);
  const MapPoint at = ToPixel(world, MetresOfDegrees(2.35, 48.85));
  for (const MapPoint& near : {at, MapPoint{at.x - 1, at.y}, MapPoint{at.x + 1, at.y + 1}}) {
    EXPECT_EQ(PixelAt(surface.get(), near), DensityColours().back()) << near.x << ", " << near.y;
  }
}

TEST_F(MapPictureTest, ClustersSplitAsOneZoomsInAndKeepTheirCount) {
  // 1,000 POIs on a grid around Berlin: each step in splits the clusters, never losing a POI.
  std::string bytes;
  for (int i = 0; i < 1000; ++i) {
    bytes += "P,," + FormatCoordinate(13 + (i % 40) * 0.02) + "," +
             FormatCoordinate(52.3 + (i / 40) * 0.02) + ",,,,\r\n";
  }
  source_.path = Write("grid.csv", bytes);
  source_.region = TRegion::rgAll;
  ASSERT_EQ(ReadMapPois(source_, {}, pois_).outcome, MapReadOutcome::read);
  MapView view = Fit(pois_.box, kWidth, kHeight, 40);
  view.metres_per_pixel *= 16;
  std::size_t last = 0;
  std::size_t first = 0;
  for (int step = 0; step < 5; ++step, view.metres_per_pixel /= 2) {
    std::vector<PoiCluster> clusters;
    ClustersInView(*ComputeClusterLevel(PlacesOf(pois_), ClusterLevelOf(view, 56)), view, clusters);
    std::int64_t total = 0;
    for (const PoiCluster& cluster : clusters) total += cluster.Count();
    EXPECT_EQ(total, 1000) << step;
    EXPECT_GE(clusters.size(), last) << step;
    last = clusters.size();
    if (step == 0) first = last;
  }
  EXPECT_LE(first, 4u);
  EXPECT_GE(last, 20u);
}

TEST_F(MapPictureTest, SvgAndPdfAreDocumentsOfTheirKind) {
  std::string error;
  ASSERT_TRUE(WriteMapPicture(Path("map.svg"), PictureKind::svg, view_, scene_, error)) << error;
  ASSERT_TRUE(WriteMapPicture(Path("map.pdf"), PictureKind::pdf, view_, scene_, error)) << error;
  EXPECT_TRUE(Read(Path("map.svg")).starts_with("<?xml"));
  EXPECT_NE(Read(Path("map.svg")).find("width=\"600pt\""), std::string::npos);
  EXPECT_TRUE(Read(Path("map.pdf")).starts_with("%PDF-"));
}

TEST_F(MapPictureTest, AFailedPictureLeavesNoFileBehind) {
  std::string error;
  EXPECT_FALSE(
      WriteMapPicture(Path("no/such/folder/map.png"), PictureKind::png, view_, scene_, error));
  EXPECT_NE(error, "");
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"three.csv"}));
}

TEST(PictureKind, TheExtensionNamesItInAnyLetterCase) {
  const struct {
    const char* path;
    std::optional<PictureKind> kind;
  } cases[] = {
      {"a.png", PictureKind::png}, {"b.PNG", PictureKind::png}, {"c.Svg", PictureKind::svg},
      {"d.pdf", PictureKind::pdf}, {"e.gif", std::nullopt},     {"png", std::nullopt},
      {"f.png/g", std::nullopt},   {"h.", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureKindOfName(c.path), c.kind) << c.path;
}

}  // namespace

namespace {

// The box the map draws is the box the filter keeps: just inside each edge
// passes, just outside does not. (The edges themselves are exact decimals,
// which no double is; the filter's own tests cover them.)
TEST(GermanyBox, IsTheRegionFiltersBox) {
  const struct {
    double longitude, latitude;
    bool inside;
  } cases[] = {
      {kGermanyBox.west - 1e-9, 50, false},  {kGermanyBox.west + 1e-9, 50, true},
      {kGermanyBox.east + 1e-9, 50, false},  {kGermanyBox.east - 1e-9, 50, true},
      {10, kGermanyBox.south - 1e-9, false}, {10, kGermanyBox.south + 1e-9, true},
      {10, kGermanyBox.north + 1e-9, false}, {10, kGermanyBox.north - 1e-9, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InRegion(c.longitude, c.latitude, TRegion::rgGermany), c.inside)
        << c.longitude << ", " << c.latitude;
  }
}

}  // namespace
