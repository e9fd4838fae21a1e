// The command line as a plain value: what was asked for, or why it cannot be
// run. Parsing never exits the process and never prints, so that it can be
// tested in-process and every usage error is told before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/summary.h"
#include "record/poi_record.h"
#include "run/run_settings.h"

inline constexpr int kExitIncomplete = 1;  // the pass did not run, or its output is incomplete
inline constexpr int kExitUsage = 2;

struct CommandLine {
  TRunSettings settings;  // the choices every pass shares; kinds and names per file
  std::optional<TFileKind> from;
  std::optional<TFileKind> to;
  std::optional<std::string> output_dir;
  std::optional<std::string> output;  // -o: every file is an INPUT, written into this one
  std::vector<std::string> files;
  bool quiet = false;
  SummaryForm summary = SummaryForm::text;
  std::optional<std::string> map;       // the picture to draw
  std::optional<std::string> map_size;  // as given
  std::optional<std::string> basemap;   // builtin, osm, a URL template or an MBTiles file
  std::optional<std::string> basemap_attribution;
  std::optional<std::string> map_scale;     // as given
  std::optional<std::uint64_t> kmz_limit;   // bytes a KMZ's document may unzip to
  std::vector<std::string> output_options;  // given options that only a conversion uses
};

struct HelpRequest {};
struct VersionRequest {};

// What is wrong with a call, one message a line, each told after "poiconv: ".
struct UsageError {
  std::vector<std::string> messages;
};

using ParsedCommandLine = std::variant<CommandLine, HelpRequest, VersionRequest, UsageError>;

// Reads the options with getopt_long, as GNU tools do, and checks that the
// number of files fits them. The first wrong option is the one told; a help or
// version option before it wins. argv may be permuted.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The messages for standard error, then the hint at --help.
std::string UsageErrorText(const UsageError& error);

// "dat, csv, asc, gpx, kml, geojson, geojsonseq, table or osm"; for writing, the
// kinds that can be written.
std::string KindNames(bool for_writing = false);
