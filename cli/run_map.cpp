#include "cli/run_map.h"

#include <cstdio>
#include <filesystem>

#include "io/same_file.h"
#include "map/basemap.h"
#include "map/map_picture.h"
#include "map/map_pois.h"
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
  const int margin = static_cast<int>(40 * picture.scale);
  const MapView view = Fit(pois.box, picture.width, picture.height, margin);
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
