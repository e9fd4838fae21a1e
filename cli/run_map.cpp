#include "cli/run_map.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "io/same_file.h"
#include "map/basemap.h"
#include "map/map_picture.h"
#include "map/map_pois.h"
#include "map/tiles/tile_layer.h"
#include "run/messages.h"

namespace {

// A larger file is drawn without its names: they would only show zoomed in.
constexpr std::uintmax_t kMostBytesWithNames = 16 << 20;

// Reads the POIs, telling what the reading meets as a pass would.
MapReadResult ReadPois(const MapPoiSource& source, ConsoleHost& host, MapPois& pois,
                       bool with_names) {
  MapReadHooks hooks;
  hooks.keep_details = with_names;
  hooks.progress = [&host](std::uint64_t read, std::uint64_t total) {
    host.SetProgress(0, read, total);
  };
  hooks.note = [&](const MapReadNote& note) {
    if (note.coordinate) {
      host.ShowMessage(CoordinateMessage(note.text, source.path, note.line));
    } else {
      host.ShowNote({MessageText(note.text), source.path, note.line, false});
    }
  };
  const MapReadResult result = ReadMapPois(source, hooks, pois);
  host.SetPassRunning(false, TRunMode::rmView);
  return result;
}

// How long a picture waits for its tiles before it is drawn with what came.
constexpr auto kTileWait = std::chrono::seconds(30);

// Loads the tiles of view, waiting for them, and tells what could not be had.
void LoadTiles(TileLoader& tiles, const MapView& view) {
  const std::vector<TileKey> keys = TilesOfView(view, tiles.Source());
  if (keys.empty()) return;
  tiles.Request(keys);
  const bool settled = tiles.WaitForRequested(kTileWait);
  const TileShortfall shortfall = tiles.ShortfallOf(keys);
  if (shortfall.missing == 0) return;
  std::string reason =
      settled ? shortfall.reason : "no answer within " + std::to_string(kTileWait.count()) + " s";
  std::fprintf(stderr,
               "poiconv: %s: %zu of %zu tiles could not be had (%s); the built-in map shows in "
               "their place\n",
               tiles.Source().location.c_str(), shortfall.missing, shortfall.asked, reason.c_str());
}

// Reads the POIs and draws them; counts them as a pass would.
PassOutcome DrawMap(const MapPicture& picture, const TRunSettings& settings, ConsoleHost& host,
                    TPassCounters& counters) {
  // The picture must never replace the POIs it shows, as an output must not its input.
  if (IsSameFile(settings.InputPath, picture.path)) {
    host.ShowMessage({kSameFileMessage, picture.path, 0, false});
    return PassOutcome::refused;
  }
  // A map has no output whose numbers the filter would test.
  MapPoiSource source = MapSourceOf(settings);
  source.filtered_numbers = TNumberForm::nfLongLat;
  std::unique_ptr<TileLoader> tiles;
  if (picture.tiles) {
    tiles = std::make_unique<TileLoader>(*picture.tiles);
    if (!tiles->SourceError().empty()) {
      std::fprintf(stderr, "poiconv: --basemap %s\n", tiles->SourceError().c_str());
      return PassOutcome::input_failed;
    }
  }
  MapPois pois;
  // Names for the labels, from a file small enough that they cost little memory.
  std::error_code error_code;
  const std::uintmax_t file_size = std::filesystem::file_size(source.path, error_code);
  const bool with_names = !error_code && file_size <= kMostBytesWithNames;
  const MapReadResult result = ReadPois(source, host, pois, with_names);
  counters.RecordCount = pois.Count();
  counters.DeletedCount = pois.dropped_count;
  if (result.outcome != MapReadOutcome::read) {
    host.ShowMessage(InputFailureMessage(result.failure, source.path));
    return result.failure.kind == InputFailure::Kind::wrong_kind ? PassOutcome::wrong_kind
                                                                 : PassOutcome::input_failed;
  }

  MapScene scene;
  scene.basemap = &BuiltInBasemap();
  scene.pois = &pois;
  scene.title = NameAsUtf8(std::filesystem::path(source.path).filename().string());
  scene.region_box = settings.Region == TRegion::rgGermany;
  scene.scale = picture.scale;
  scene.tile_scale = picture.scale;
  const int margin = static_cast<int>(40 * picture.scale);
  const MapView view = Fit(pois.box, picture.width, picture.height, margin);
  if (tiles) {
    LoadTiles(*tiles, view);
    scene.tiles = tiles.get();
  }
  std::string error;
  if (!WriteMapPicture(picture.path, picture.kind, view, scene, error)) {
    std::fprintf(stderr, "poiconv: %s: the picture cannot be written (%s)\n", picture.path.c_str(),
                 error.c_str());
    return PassOutcome::output_failed;
  }
  return PassOutcome::completed;
}

}  // namespace

int RunMap(const MapPicture& picture, const TRunSettings& settings, const ConsoleOptions& options) {
  ConsoleHost host(settings, options, stdout, stderr);
  PassSummary summary;
  summary.input = settings.InputPath;
  summary.output = picture.path;
  summary.output_key = "picture";
  summary.outcome = DrawMap(picture, settings, host, summary.counters);
  const int status = ExitStatusOf(summary.outcome);
  std::fputs(ClosingLine(summary, status, options.summary, options.quiet).c_str(), stderr);
  return status;
}
