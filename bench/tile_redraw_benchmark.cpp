// How soon the tiles of a view come from the disk cache after a move: a map
// of 1280 x 800 at city scale over Hamburg, moved a whole width at a time to
// tiles that are on disk but not in memory, and each frame drawn once every
// tile is there. Then the same moves again, the tiles in memory.
//
//   tile_redraw_benchmark CACHE_FOLDER [MOVES]
// fills CACHE_FOLDER with generated tiles first (a folder of its own: it is
// emptied).
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "map/map_renderer.h"
#include "map/tiles/tile_cache.h"
#include "map/tiles/tile_layer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kZoom = 15;
constexpr const char* kLocation = "http://127.0.0.1:9/{z}/{x}/{y}.png";  // never asked

std::string PngOf(cairo_surface_t* surface) {
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  return bytes;
}

// A tile with some structure, so that it compresses as a real one does, not as a flat colour.
std::string GeneratedTile(const TileKey& key) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTileSize, kTileSize);
  cairo_t* cairo = cairo_create(surface);
  cairo_set_source_rgb(cairo, 0.95, 0.93, 0.9);
  cairo_paint(cairo);
  std::srand(unsigned(key.x * 7919 + key.y));
  for (int line = 0; line < 40; ++line) {
    cairo_set_source_rgb(cairo, std::rand() % 100 / 100.0, 0.7, 0.6);
    cairo_set_line_width(cairo, 1 + std::rand() % 6);
    cairo_move_to(cairo, std::rand() % kTileSize, std::rand() % kTileSize);
    cairo_line_to(cairo, std::rand() % kTileSize, std::rand() % kTileSize);
    cairo_stroke(cairo);
  }
  cairo_destroy(cairo);
  std::string png = PngOf(surface);
  cairo_surface_destroy(surface);
  return png;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void Report(const char* what, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  std::printf("%-40s median %6.1f ms   max %6.1f ms   (%zu moves)\n", what, times[times.size() / 2],
              times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tile_redraw_benchmark CACHE_FOLDER [MOVES]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int moves = argc > 2 ? std::atoi(argv[2]) : 12;
  std::filesystem::remove_all(folder);

  MapView view{MetresOfDegrees(9.9925, 53.5503), 2 * kHalfWorld / (kTileSize << kZoom), kWidth,
               kHeight};
  std::vector<MapView> views;
  for (int move = 0; move <= moves; ++move) views.push_back(Pan(view, -kWidth * move, 0));

  const TileCache cache(folder, kLocation);
  std::size_t stored = 0;
  for (const MapView& each : views) {
    for (const TileKey& key : TilesInView(each, kZoom)) {
      cache.Store(key, GeneratedTile(key), TileClock::now() + std::chrono::hours(24));
      ++stored;
    }
  }
  std::printf("%zu tiles in the cache, %d x %d, zoom %d\n", stored, kWidth, kHeight, kZoom);

  TileSource source{TileSourceKind::url, kLocation, 0, 19, "generated"};
  TileLoaderOptions options;
  options.cache_folder = folder;
  TileLoader loader(source, options);
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  MapRenderer renderer;
  MapScene scene;
  scene.tiles = &loader;

  // The time until every tile of the view is in memory, and the frame drawn then.
  std::vector<double> loaded, drawn;
  const auto frame = [&](const MapView& shown) {
    const Clock::time_point start = Clock::now();
    loader.Request(TilesOfView(shown, source));
    if (!loader.WaitForRequested(std::chrono::seconds(10))) std::fprintf(stderr, "timed out\n");
    const Clock::time_point in_memory = Clock::now();
    cairo_t* cairo = cairo_create(image);
    renderer.Draw(cairo, shown, scene);
    cairo_destroy(cairo);
    loaded.push_back(Milliseconds(in_memory - start));
    drawn.push_back(Milliseconds(Clock::now() - start));
  };
  for (const MapView& each : views) frame(each);
  Report("a move to tiles on disk: all in memory", loaded);
  Report("a move to tiles on disk: drawn", drawn);
  // Drags of 200 pixels over the last views, whose tiles are still in memory.
  loaded.clear();
  drawn.clear();
  for (int step = 0; step < 3 * kWidth / 200; ++step) frame(Pan(views.back(), 200.0 * step, 0));
  Report("a drag over tiles in memory: drawn", drawn);
  cairo_surface_destroy(image);
  std::filesystem::remove_all(folder);
  return 0;
}
