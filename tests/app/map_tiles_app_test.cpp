// poiconv --map with --basemap: tiles from a server on 127.0.0.1, the cache
// in XDG_CACHE_HOME, the built-in map when the server is gone.
#include <cairo.h>
#include <gtest/gtest.h>

#include "map/map_renderer.h"
#include "poiconv_run.h"
#include "support/http_server.h"
#include "tile_test_support.h"

namespace {

// A single flat colour for every tile lets one pixel tell where the background came from; this
// works only while it differs from kLandColour.
constexpr std::uint32_t kTileColour = 0x33aa77;

// SetUp stocks the server and writes the input, RunMap draws map.png from it, and BesideTheMiddle
// reads that picture back, so it needs a RunMap before it.
class MapTilesRunTest : public PoiconvRunTest {
 protected:
  void SetUp() override {
    Write("hamburg.csv", "Rathaus,Hamburg,9.9925,53.5503,,,,\r\n");
    // The tiles around Hamburg's town hall at the zooms a small picture of it may take.
    for (int z = 12; z <= 17; ++z) {
      // Five by five tiles at each of six zooms, 150 in all, cover the picture wherever the town
      // hall falls within its middle tile. The max-age of 86400 seconds is what lets a second run
      // do without the server.
      const TileKey middle = TileOfDegrees(z, 9.9925, 53.5503);
      for (std::int64_t x = middle.x - 2; x <= middle.x + 2; ++x) {
        for (std::int64_t y = middle.y - 2; y <= middle.y + 2; ++y) {
          server_.Set(TilePath({z, x, y}),
                      {200, "Cache-Control: max-age=86400\r\n", SolidPng(kTileColour)});
        }
      }
    }
  }
  // Must give the same path as the URL template /{z}/{x}/{y}.png filled in, as the server is both
  // stocked and asked for its request counts by this string.
  static std::string TilePath(const TileKey& key) {
    return "/" + std::to_string(key.z) + "/" + std::to_string(key.x) + "/" + std::to_string(key.y) +
           ".png";
  }
  ProgramResult RunMap(const std::string& basemap) const {
    ProgramCall call = Call(
        {"-q", "--map", "map.png", "--map-size", "320x200", "--basemap", basemap, "hamburg.csv"});
    // A cache inside the test's folder starts empty, is shared by the runs of one test and keeps
    // the user's own cache out of the result.
    call.environment["XDG_CACHE_HOME"] = Path("cache");
    return RunProgram(call);
  }
  // The colour a little beside the picture's middle, off the POI's dot.
  std::uint32_t BesideTheMiddle() const {
    cairo_surface_t* image = cairo_image_surface_create_from_png(Path("map.png").c_str());
    // The middle of the 320x200 picture is 160,100; this point lies 15 pixels right of it and 10
    // below.
    const std::uint32_t colour = PixelColour(image, 175, 110);
    cairo_surface_destroy(image);
    return colour;
  }

  TestHttpServer server_;
};

TEST_F(MapTilesRunTest, DrawsTheServersTilesAndKeepsThemInTheCache) {
  const std::string url = server_.Url("/{z}/{x}/{y}.png");
  ProgramResult result = RunMap(url);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(BesideTheMiddle(), kTileColour);
  // A count of one shows that the run chose zoom 14 for this picture size and did not fetch the
  // tile twice.
  EXPECT_EQ(server_.Requests(TilePath(TileOfDegrees(14, 9.9925, 53.5503))), 1);
  // Fresh for a day: drawn again from the cache, with the server gone.
  server_.Stop();
  result = RunMap(url);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(BesideTheMiddle(), kTileColour);
}

TEST_F(MapTilesRunTest, WithTheServerGoneTheBuiltInMapShowsAndTheGapIsTold) {
  // The address is taken before the server stops, and no earlier run has filled this test's cache,
  // so neither source can supply a tile. The run still succeeds and only reports the gap.
  const std::string url = server_.Url("/{z}/{x}/{y}.png");
  server_.Stop();
  const ProgramResult result = RunMap(url);
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.err.find("tiles could not be had"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("the built-in map shows in their place"), std::string::npos);
  EXPECT_EQ(BesideTheMiddle(), kLandColour);
}

TEST_F(MapTilesRunTest, AWrongBasemapIsTold) {
  // Wrong usage gives status 2; a well-formed call whose tile file cannot be used gives 1. The
  // input exists from SetUp, so it cannot be the cause.
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  } cases[] = {
      {{"--map", "m.png", "--basemap", "ftp://h/{z}/{x}/{y}", "hamburg.csv"},
       2,
       "poiconv: --basemap: the basemap URL 'ftp://h/{z}/{x}/{y}' is no http or https URL"},
      {{"--basemap", "osm", "hamburg.csv", "out.dat"}, 2, "poiconv: --basemap needs --map PICTURE"},
      {{"--map", "m.png", "--basemap", "absent.mbtiles", "hamburg.csv"},
       1,
       "poiconv: --basemap absent.mbtiles: "},
  };
  for (const auto& c : cases) {
    const ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
  }
}

}  // namespace
