// A parsed command line made into the passes it runs: the kinds its names
// give, the outputs in --output-dir, the map picture. Every usage error found
// here is told in the order the files were given; nothing runs yet.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "map/map_picture.h"
#include "map/tiles/tile_source.h"

struct MapPicture {
  std::string path;
  PictureKind kind = PictureKind::png;
  int width = 0;
  int height = 0;
  double scale = 1;  // lettering, dots and lines: --map-scale, times 150/72 for a PNG on paper
  std::optional<TileSource> tiles;  // over the built-in map, when --basemap names a source
};

struct Plan {
  // Every pass of the call, its settings complete: one per INPUT with
  // --output-dir, otherwise one (reading INPUT only, for --view and --map).
  std::vector<TRunSettings> passes;
  std::optional<std::string> output_dir;
  bool merging = false;  // -o: one pass reads every INPUT into the one output
  std::optional<MapPicture> map;
  bool quiet = false;
  SummaryForm summary = SummaryForm::text;
  std::optional<std::uint64_t> kmz_limit;
};

std::variant<Plan, UsageError> PlanPasses(const CommandLine& line);
