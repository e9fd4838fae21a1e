// Raster tiles: the grid's arithmetic, naming a source, the cache's reading
// of a server's headers, decoding, MBTiles files and the loader against a
// server on 127.0.0.1; never the internet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "map/map_picture.h"
#include "map/tiles/http_fetch.h"
#include "map/tiles/mbtiles.h"
#include "map/tiles/tile_cache.h"
#include "map/tiles/tile_layer.h"
#include "map/tiles/tile_loader.h"
#include "support/http_server.h"
#include "support/temp_folder.h"
#include "tile_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 10s;  // a loader on 127.0.0.1 answers within milliseconds

// --- The grid ------------------------------------------------------------------------

TEST(TileMath, TilesOfKnownPlaces) {
  // Computed with the slippy-map formulas (floor((lon + 180) / 360 2^z),
  // floor((1 - asinh(tan(lat)) / pi) / 2 2^z)) in python3.
  const struct {
    const char* place;
    double longitude, latitude;
    TileKey tile;
  } cases[] = {
      {"Hamburg's town hall", 9.9925, 53.5503, {10, 540, 330}},
      {"Hamburg's town hall", 9.9925, 53.5503, {15, 17293, 10590}},
      {"just west of Greenwich", -0.0015, 51.4779, {12, 2047, 1362}},
      {"Sydney's opera", 151.2153, -33.8568, {11, 1884, 1228}},
      {"null island", 0, 0, {1, 1, 1}},
      {"north of the grid", 0, 85.06, {3, 4, 0}},
      {"the south-east corner", 179.9999, -85.0, {4, 15, 15}},
      {"beyond the antimeridian", 180.5, -89, {2, 3, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TileOfDegrees(c.tile.z, c.longitude, c.latitude), c.tile) << c.place;
  }
}

TEST(TileMath, TilesArePlacedByDegreesOnTheProjectsSphere) {
  // The tile grid is Web Mercator's in degrees; the view's metres are of
  // another sphere, so a tile's edges must be where its degrees project.
  const TileKey hamburg{10, 540, 330};
  const MapBox box = TileBox(hamburg);
  const MapPoint north_west = MetresOfDegrees(TileLongitude(10, 540), TileLatitude(10, 330));
  EXPECT_DOUBLE_EQ(box.left, north_west.x);
  EXPECT_DOUBLE_EQ(box.top, north_west.y);
  EXPECT_NEAR(TileLongitude(10, 540), 9.84375, 1e-12);
  EXPECT_NEAR(TileLatitude(10, 330), 53.748710796898976, 1e-9);  // python3, as above
  // The whole grid is the project's whole square world.
  const MapBox world = TileBox({0, 0, 0});
  EXPECT_NEAR(world.left, -kHalfWorld, 1e-6);
  EXPECT_NEAR(world.top, kHalfWorld, 1e-3);
}

TEST(TileMath, TheZoomMatchesTheViewsPixels) {
  MapView view{{0, 0}, 2 * kHalfWorld / (256 << 12), 1280, 800};
  EXPECT_EQ(TileZoomOf(view), 12);
  view.metres_per_pixel *= 1.3;  // tiles shrink to 1/1.3 of a pixel: still zoom 12
  EXPECT_EQ(TileZoomOf(view), 12);
  view.metres_per_pixel *= 1.2;  // beyond 1/sqrt(2): one zoom less
  EXPECT_EQ(TileZoomOf(view), 11);
  EXPECT_EQ(TileZoomOf(Fit({}, 1280, 800, 0)), 2);

  // The view's tiles cover it, the middle first.
  view = {MetresOfDegrees(9.9925, 53.5503), 2 * kHalfWorld / (256 << 15), 1280, 800};
  const std::vector<TileKey> keys = TilesInView(view, 15);
  EXPECT_EQ(keys.size(), 6u * 5u);
  EXPECT_EQ(keys.front(), (TileKey{15, 17293, 10590}));
}

TEST(TileMath, ASourceServesItsZoomRangeOnly) {
  TileSource source{TileSourceKind::mbtiles, "x.mbtiles", 5, 8, ""};
  const MapPoint hamburg = MetresOfDegrees(9.9925, 53.5503);
  const auto zoom_of = [&](int z) {
    const std::vector<TileKey> keys =
        TilesOfView({hamburg, 2 * kHalfWorld / (256 << z), 600, 400}, source);
    return keys.empty() ? -1 : keys.front().z;
  };
  EXPECT_EQ(zoom_of(4), -1);  // below the range: the built-in map alone
  EXPECT_EQ(zoom_of(6), 6);
  EXPECT_EQ(zoom_of(12), 8);  // beyond it: its finest tiles, scaled up

  // The largest picture takes coarser tiles than its scale asks for, not thousands.
  source.max_zoom = 19;
  const std::vector<TileKey> keys =
      TilesOfView({hamburg, 2 * kHalfWorld / (256 << 15), 16384, 16384}, source);
  EXPECT_LE(keys.size(), 1024u);
  EXPECT_EQ(keys.front().z, 13);
}

// --- Sources -------------------------------------------------------------------------

TEST(TileSourceWords, NameASource) {
  std::string error;
  EXPECT_FALSE(TileSourceOfWord("builtin", "", error));
  EXPECT_EQ(error, "");

  const auto osm = TileSourceOfWord("osm", "", error);
  ASSERT_TRUE(osm);
  EXPECT_EQ(osm->location, kOpenStreetMapTiles);
  EXPECT_EQ(osm->attribution, "\u00a9 OpenStreetMap contributors");

  const auto url =
      TileSourceOfWord("https://user@tiles.example.org:8443/{z}/{x}/{y}.png", "", error);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->kind, TileSourceKind::url);
  EXPECT_EQ(url->attribution, "tiles.example.org");

  const auto credited = TileSourceOfWord("http://127.0.0.1/{z}/{x}/{y}", "Tiles: us", error);
  ASSERT_TRUE(credited);
  EXPECT_EQ(credited->attribution, "Tiles: us");

  const auto file = TileSourceOfWord("maps/Hamburg.MBTiles", "", error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, TileSourceKind::mbtiles);
}

TEST(TileSourceWords, RefuseWhatIsNoSource) {
  const char* bad[] = {
      "ftp://tiles.example.org/{z}/{x}/{y}.png",      // only http and https
      "file:///tmp/{z}/{x}/{y}.png",                  // nor local files through the URL
      "https://tiles.example.org/{z}/{x}.png",        // no {y}
      "https://tiles.example.org/{z}/{x}/{y}.png x",  // a blank would split the request
      "https:///{z}/{x}/{y}.png",                     // no host
      "tiles.zip",                                    // neither URL nor MBTiles
  };
  for (const char* word : bad) {
    std::string error;
    EXPECT_FALSE(TileSourceOfWord(word, "", error)) << word;
    EXPECT_NE(error, "") << word;
  }
}

TEST(TileSourceWords, ATilesNumbersChangeOnlyThePlaceholders) {
  EXPECT_EQ(TileUrl("https://a.example/{z}/{x}/{y}.png?key={key}", {15, 17293, 10590}),
            "https://a.example/15/17293/10590.png?key={key}");
  EXPECT_EQ(TileUrl("http://h/{y}-{x}-{z}{z}", {3, 1, 2}), "http://h/2-1-33");
}

// --- The cache's reading of the server's headers ----------------------------------------

TEST(TileFreshness, FollowsTheServersHeaders) {
  const TileClock::time_point now = TileClock::from_time_t(1'800'000'000);
  const struct {
    std::vector<const char*> headers;
    std::chrono::seconds fresh_for;
  } cases[] = {
      {{"Cache-Control: max-age=3600\r\n"}, 3600s},
      {{"cache-control: public, MAX-AGE=86400, immutable"}, 86400s},
      // Expires is read against the server's Date, not against this clock.
      {{"Date: Sun, 06 Nov 1994 08:49:37 GMT", "Expires: Sun, 06 Nov 1994 09:49:37 GMT"}, 3600s},
      // max-age wins over Expires.
      {{"Expires: Sun, 06 Nov 1994 09:49:37 GMT", "Cache-Control: max-age=60"}, 60s},
      {{"Expires: 0"}, std::chrono::seconds(-1'800'000'000)},  // already expired
      {{"Cache-Control: no-store"}, 0s},
      {{"Cache-Control: no-cache, max-age=600"}, 0s},
      {{"Content-Type: image/png"},
       std::chrono::duration_cast<std::chrono::seconds>(kDefaultFreshness)},
  };
  for (const auto& c : cases) {
    Freshness freshness;
    for (const char* header : c.headers) ReadFreshnessHeader(header, freshness);
    EXPECT_EQ(FreshUntil(freshness, now) - now, c.fresh_for) << c.headers.front();
  }
  // RFC 9110's example date.
  EXPECT_EQ(ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), TileClock::from_time_t(784111777));
  EXPECT_FALSE(ParseHttpDate("Sonntag, 06-Nov-94 08:49:37 GMT"));
}

TEST(TileValidators, AreKeptOnlyWhenTheyCanBeSentBackAsTheyCame) {
  const struct {
    const char* header;
    TileValidators kept;
  } cases[] = {
      {"ETag: \"33a64df5\"\r\n", {"\"33a64df5\"", ""}},
      {"etag:W/\"0815\"", {"W/\"0815\"", ""}},
      {"Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n", {"", "Wed, 21 Oct 2015 07:28:00 GMT"}},
      // Control characters would end the line of a request that sent it back.
      {"ETag: \"a\x01b\"", {}},
      {"ETag: \"a\rInjected: yes\"", {}},
      {"ETag: ", {}},
  };
  for (const auto& c : cases) {
    TileValidators validators;
    ReadValidatorHeader(c.header, validators);
    EXPECT_EQ(validators.etag, c.kept.etag) << c.header;
    EXPECT_EQ(validators.last_modified, c.kept.last_modified) << c.header;
  }
  TileValidators validators;
  ReadValidatorHeader("ETag: \"" + std::string(300, 'x') + "\"", validators);
  EXPECT_TRUE(validators.Empty());
}

// --- Decoding ------------------------------------------------------------------------

TEST(TileDecoding, ReadsPngAndJpeg) {
  std::string error;
  const TileSurface png = DecodeTile(SolidPng(0x3366cc), error);
  ASSERT_TRUE(png) << error;
  EXPECT_EQ(PixelColour(png.get(), 100, 100), 0x3366ccu);
  const TileSurface jpeg = DecodeTile(SolidJpeg(0x3366cc, 512), error);
  ASSERT_TRUE(jpeg) << error;
  EXPECT_EQ(cairo_image_surface_get_width(jpeg.get()), 512);
  EXPECT_TRUE(NearColour(PixelColour(jpeg.get(), 300, 300), 0x3366cc, 4));
}

TEST(TileDecoding, ABadTileIsAGapWithAReason) {
  const std::string png = SolidPng(0x3366cc);
  std::string huge_png = png;
  huge_png[18] = 0x13;  // the header says 4864 pixels wide
  const struct {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"<html>Too many requests</html>", "a server's error page"},
      {png.substr(0, png.size() / 2), "half a PNG"},
      {huge_png, "a PNG of no tile's size"},
      {SolidJpeg(0x3366cc).substr(0, 200), "a truncated JPEG"},
      {std::string(kMostTileBytes + 1, 'x'), "more than a tile may be"},
      {"", "nothing"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeTile(c.bytes, error)) << c.why;
    EXPECT_NE(error, "") << c.why;
  }
}

// --- MBTiles -------------------------------------------------------------------------

class MbtilesTest : public TempFolderTest {};

TEST_F(MbtilesTest, RowsAreFlippedAndTheMetadataRead) {
  // At zoom 2, XYZ row 0 is TMS row 3: each row gets its own colour.
  const std::string path = Path("rows.mbtiles");
  WriteMbtiles(path,
               {{{2, 1, 3}, SolidPng(0xff0000)},
                {{2, 1, 2}, SolidPng(0x00ff00)},
                {{2, 1, 0}, SolidJpeg(0x0000ff)},
                {{1, 0, 1}, SolidPng(0x777777)}},
               {{"minzoom", "1"},
                {"maxzoom", "2"},
                {"attribution", "<a href=\"https://example.org\">&copy; Example maps</a>"}});
  TileLoader loader(TileSource{TileSourceKind::mbtiles, path, 0, kMostTileZoom, ""});
  ASSERT_EQ(loader.SourceError(), "");
  EXPECT_EQ(loader.Source().min_zoom, 1);
  EXPECT_EQ(loader.Source().max_zoom, 2);
  EXPECT_EQ(loader.Source().attribution, "\u00a9 Example maps");

  const std::vector<TileKey> keys = {{2, 1, 0}, {2, 1, 1}, {2, 1, 3}, {2, 0, 1}};
  loader.Request(keys);
  ASSERT_TRUE(loader.WaitForRequested(kPatience));
  ASSERT_TRUE(loader.Find({2, 1, 0}));
  EXPECT_EQ(PixelColour(loader.Find({2, 1, 0}).get(), 9, 9), 0xff0000u);
  EXPECT_EQ(PixelColour(loader.Find({2, 1, 1}).get(), 9, 9), 0x00ff00u);
  EXPECT_TRUE(NearColour(PixelColour(loader.Find({2, 1, 3}).get(), 9, 9), 0x0000ff, 4));
  // Tile 2/0/1 is not in the file: its zoom-1 ancestor is shown meanwhile.
  EXPECT_FALSE(loader.Find({2, 0, 1}));
  ASSERT_TRUE(loader.Find({1, 0, 0}));
  EXPECT_EQ(PixelColour(loader.Find({1, 0, 0}).get(), 9, 9), 0x777777u);
  const TileShortfall shortfall = loader.ShortfallOf(keys);
  EXPECT_EQ(shortfall.missing, 1u);
  EXPECT_EQ(shortfall.reason, "not in the MBTiles file");
}

TEST_F(MbtilesTest, AViewAcross180DegreesShowsTheTilesOfBothSides) {
  // Zoom 3, row 2 (TMS row 5): the grid's last column red, its first blue.
  const std::string path = Path("edge.mbtiles");
  WriteMbtiles(path, {{{3, 7, 5}, SolidPng(0xcc0000)}, {{3, 0, 5}, SolidPng(0x0000cc)}}, {});
  TileLoader loader(TileSource{TileSourceKind::mbtiles, path, 0, kMostTileZoom, ""});
  const MapView view{MetresOfDegrees(180, 50), 2 * kHalfWorld / (256 << 3), 512, 256};
  const std::vector<TileKey> keys = TilesOfView(view, loader.Source());
  // East of 180 degrees, column 8 of the grid's next copy: column 0's tile.
  EXPECT_NE(std::find(keys.begin(), keys.end(), TileKey{3, 7, 2}), keys.end());
  EXPECT_NE(std::find(keys.begin(), keys.end(), TileKey{3, 8, 2}), keys.end());
  EXPECT_EQ(WrappedTile({3, 8, 2}), (TileKey{3, 0, 2}));
  EXPECT_EQ(WrappedTile({3, -1, 2}), (TileKey{3, 7, 2}));
  loader.Request(keys);
  ASSERT_TRUE(loader.WaitForRequested(kPatience));
  EXPECT_EQ(loader.ShortfallOf(keys).missing, keys.size() - 2);  // rows 1 and 3 lack

  MapScene scene;
  scene.basemap = &BuiltInBasemap();
  scene.tiles = &loader;
  std::string error;
  ASSERT_TRUE(WriteMapPicture(Path("edge.png"), PictureKind::png, view, scene, error)) << error;
  cairo_surface_t* image = cairo_image_surface_create_from_png(Path("edge.png").c_str());
  EXPECT_EQ(PixelColour(image, 120, 100), 0xcc0000u);
  EXPECT_EQ(PixelColour(image, 392, 100), 0x0000ccu);
  cairo_surface_destroy(image);
}

TEST_F(MbtilesTest, AFileThatIsNoMbtilesIsToldOnce) {
  TileLoader missing(TileSource{TileSourceKind::mbtiles, Path("none.mbtiles"), 0, 19, ""});
  EXPECT_NE(missing.SourceError(), "");
  EXPECT_FALSE(std::filesystem::exists(Path("none.mbtiles")));  // not created by looking
  TileLoader text(
      TileSource{TileSourceKind::mbtiles, Write("text.mbtiles", "no database"), 0, 19, ""});
  EXPECT_NE(text.SourceError(), "");
  text.Request({{0, 0, 0}});
  EXPECT_TRUE(text.WaitForRequested(kPatience));
}

// --- Loading from a server -----------------------------------------------------------

class TileServerTest : public TempFolderTest {
 protected:
  TileSource Source() const {
    std::string error;
    return *TileSourceOfWord(server_.Url("/tiles/{z}/{x}/{y}.png"), "", error);
  }
  TileLoaderOptions Options() const {
    TileLoaderOptions options;
    options.cache_folder = Path("cache");
    return options;
  }
  // Loads keys with a fresh loader, as a new run of the program would.
  TileShortfall LoadOnce(const std::vector<TileKey>& keys) {
    TileLoader loader(Source(), Options());
    loader.Request(keys);
    EXPECT_TRUE(loader.WaitForRequested(kPatience));
    return loader.ShortfallOf(keys);
  }

  TestHttpServer server_;
};

TEST_F(TileServerTest, TheCacheKeepsATileAsLongAsTheServerSays) {
  server_.Set("/tiles/3/4/2.png", {200, "Cache-Control: max-age=3600\r\n", SolidPng(0x00aa00)});
  server_.Set("/tiles/3/5/2.png", {200, "Cache-Control: max-age=0\r\n", SolidPng(0x0000aa)});
  EXPECT_EQ(LoadOnce({{3, 4, 2}, {3, 5, 2}}).missing, 0u);
  EXPECT_EQ(server_.LastUserAgent(), "poiconv/" + std::string(POICONV_VERSION));
  EXPECT_EQ(LoadOnce({{3, 4, 2}, {3, 5, 2}}).missing, 0u);
  EXPECT_EQ(server_.Requests("/tiles/3/4/2.png"), 1);  // fresh for an hour: from the cache
  EXPECT_EQ(server_.Requests("/tiles/3/5/2.png"), 2);  // stale at once: asked again
}

TEST_F(TileServerTest, AStaleTileIsAskedAboutAndA304KeepsItWithoutABody) {
  const std::vector<TileKey> keys = {{3, 4, 2}, {3, 5, 2}};
  const std::string by_tag = "/tiles/3/4/2.png";
  const std::string by_date = "/tiles/3/5/2.png";
  const std::string stale_at_once = "Cache-Control: max-age=0\r\n";
  server_.Set(by_tag, {200, stale_at_once, SolidPng(0x00aa00)});
  server_.SetValidators(by_tag, "\"v1\"", "");
  server_.Set(by_date, {200, stale_at_once, SolidPng(0x0000aa)});
  server_.SetValidators(by_date, "", "Tue, 15 Dec 2026 00:00:00 GMT");
  EXPECT_EQ(LoadOnce(keys).missing, 0u);
  // The 304 says the tile is good for an hour: the cache's copy is, without a new body.
  server_.Set(by_tag, {200, "Cache-Control: max-age=3600\r\n", SolidPng(0x00aa00)});
  EXPECT_EQ(LoadOnce(keys).missing, 0u);
  EXPECT_EQ(server_.Requests(by_tag), 2);
  EXPECT_EQ(server_.Requests(by_date), 2);
  EXPECT_EQ(server_.BodiesSent(by_tag), 1);
  EXPECT_EQ(server_.BodiesSent(by_date), 1);
  // Fresh again from the 304: not asked; the other, changed since, comes whole.
  server_.Set(by_date, {200, stale_at_once, SolidPng(0xaa0000)});
  server_.SetValidators(by_date, "", "Wed, 16 Dec 2026 00:00:00 GMT");
  {
    TileLoader loader(Source(), Options());
    loader.Request(keys);
    ASSERT_TRUE(loader.WaitForRequested(kPatience));
    ASSERT_TRUE(loader.Find(keys[1]));
    EXPECT_EQ(PixelColour(loader.Find(keys[1]).get(), 9, 9), 0xaa0000u);
  }
  EXPECT_EQ(server_.Requests(by_tag), 2);
  EXPECT_EQ(server_.BodiesSent(by_date), 2);
  // Its new date went into the cache with it.
  EXPECT_EQ(LoadOnce(keys).missing, 0u);
  EXPECT_EQ(server_.Requests(by_date), 4);
  EXPECT_EQ(server_.BodiesSent(by_date), 2);
}

TEST_F(TileServerTest, ABadTileIsAGapAndNotCached) {
  server_.Set("/tiles/3/4/2.png", {200, "", "<html>rate limited</html>"});
  for (int run = 1; run <= 2; ++run) {
    const TileShortfall shortfall = LoadOnce({{3, 4, 2}, {3, 4, 3}});
    EXPECT_EQ(shortfall.missing, 2u);
    EXPECT_EQ(shortfall.reason, "neither a PNG nor a JPEG");
    EXPECT_EQ(server_.Requests("/tiles/3/4/2.png"), run);
  }
  EXPECT_EQ(server_.Requests("/tiles/3/4/3.png"), 2);  // a 404 neither
}

TEST_F(TileServerTest, WhenTheServerIsGoneACachedCoarserTileShows) {
  // A cached tile of zoom 2 stands in for the zoom-4 tiles it holds.
  TileCache(Path("cache"), Source().location)
      .Store({2, 2, 1}, SolidPng(0xaa5500), TileClock::now() + 1h);
  server_.Stop();
  TileLoader loader(Source(), Options());
  const std::vector<TileKey> keys = {{4, 8, 5}, {4, 9, 5},  {4, 8, 4},
                                     {4, 9, 4}, {4, 10, 4}, {4, 10, 5}};
  loader.Request(keys);
  ASSERT_TRUE(loader.WaitForRequested(kPatience));
  const TileShortfall shortfall = loader.ShortfallOf(keys);
  EXPECT_EQ(shortfall.missing, keys.size());
  EXPECT_NE(shortfall.reason, "");
  ASSERT_TRUE(loader.Find({2, 2, 1}));
  // The first refusal pauses the source: at most one try a connection, not one a tile.
  EXPECT_LE(loader.NetworkRequests(), 2u);
}

// --- Pictures with tiles -------------------------------------------------------------

TEST_F(TileServerTest, APictureShowsTheTilesTheBuiltInMapWhereTheyLackAndTheCredit) {
  // A city-scale view over Hamburg: zoom-15 tiles, all green but one that is no PNG.
  const MapView view{MetresOfDegrees(9.9925, 53.5503), 2 * kHalfWorld / (256 << 15), 640, 400};
  const std::vector<TileKey> keys = TilesInView(view, 15);
  for (const TileKey& key : keys) {
    const std::string path =
        "/tiles/15/" + std::to_string(key.x) + "/" + std::to_string(key.y) + ".png";
    server_.Set(path, {200, "", key == keys.front() ? "not a png" : SolidPng(0x00aa00)});
  }
  TileLoader loader(Source(), Options());
  loader.Request(TilesOfView(view, loader.Source()));
  ASSERT_TRUE(loader.WaitForRequested(kPatience));

  MapScene scene;
  scene.basemap = &BuiltInBasemap();
  scene.tiles = &loader;
  std::string error;
  ASSERT_TRUE(WriteMapPicture(Path("hamburg.png"), PictureKind::png, view, scene, error)) << error;
  cairo_surface_t* image = cairo_image_surface_create_from_png(Path("hamburg.png").c_str());
  // The middle's tile did not decode: the built-in land shows there.
  EXPECT_EQ(PixelColour(image, 320, 200), kLandColour);
  // Beside it, a tile.
  const MapBox first = TileBox(keys.front());
  const MapPoint beyond = ToPixel(view, {first.right + 50 * view.metres_per_pixel, first.top - 5});
  EXPECT_EQ(PixelColour(image, int(beyond.x), int(beyond.y) + 5), 0x00aa00u);
  // The credit, the server's host, at the bottom right: dark letters on a light box.
  int dark = 0;
  for (int x = 560; x < 640; ++x) dark += PixelColour(image, x, 392) < 0x606060 ? 1 : 0;
  EXPECT_GT(dark, 3);
  cairo_surface_destroy(image);
}

}  // namespace
