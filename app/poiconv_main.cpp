// poiconv: converts POI files between the device kinds and the exchange kinds, headless.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/console_host.h"
#include "formats/file_kinds.h"
#include "io/output_file.h"
#include "map/map_picture.h"
#include "record/windows1252.h"
#include "run/pass.h"

namespace {

constexpr int kExitIncomplete = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsageHead = R"(Usage: poiconv [OPTIONS] INPUT OUTPUT
       poiconv --view [OPTIONS] INPUT
       poiconv --to KIND --output-dir DIR [OPTIONS] INPUT...
       poiconv --map PICTURE [OPTIONS] INPUT
Converts a file of points of interest between the kinds below, or draws them on a map.

  -f, --from KIND         the kind of INPUT; default: from INPUT's name
  -t, --to KIND           the kind of OUTPUT; default: from OUTPUT's name
      --in-numbers FORM   longlat (default) or mercator
      --out-numbers FORM  longlat (default) or mercator
      --region REGION     all (default) or germany
      --separator CHAR    ';' (default) or '/': the ASC separator between name and remark
      --view              list the records of INPUT on standard output, labelled with the panel's captions
      --in-encoding ENC   windows-1252 (default) or utf-8: the text of a CSV or ASC input
      --out-encoding ENC  windows-1252 (default) or utf-8: the text of a CSV or ASC output
      --output-dir DIR    convert each INPUT to DIR, named after it with the --to kind's
                          extension, several files at a time
      --map PICTURE       draw INPUT's POIs on a world map into PICTURE: .png, .svg or .pdf;
                          --from, --in-numbers, --in-encoding, --separator and --region apply
      --map-size WxH      the picture's size in pixels (points for SVG and PDF); default 1600x1000
  -q, --quiet             no progress and no summary
  -h, --help              show this help
      --version           show the version

Kinds:
)";

constexpr const char* kUsageTail = R"(
A name names its kind by its extension (any letter case); a name without one of
these extensions is named by its last three characters, so "outASC" is ASC.
GPX, KML and GeoJSON hold degrees: --in-numbers and --out-numbers mercator do
not apply to them.

Examples:
  poiconv berlin.csv berlin.dat                          CSV to DAT, degrees
  poiconv berlin.dat berlin.csv                          DAT back to CSV
  poiconv --out-numbers mercator berlin.csv metres.csv   degrees to spherical Mercator metres
  poiconv --in-numbers mercator metres.csv degrees.dat   metres back to degrees
  poiconv --region germany europe.csv germany.asc        keep only the POIs inside Germany
  poiconv --separator / berlin.asc berlin.csv            ASC whose name and remark are split by '/'
  poiconv --in-encoding utf-8 sheet.csv berlin.dat       a spreadsheet's UTF-8 CSV to DAT
  poiconv --to csv --output-dir csv/ *.dat               every DAT file to CSV, in csv/
  poiconv --view berlin.dat                              list the records of a file
  poiconv --map europe.png europe.csv                    draw a file's POIs on a map
  poiconv --map box.pdf --region germany europe.csv      the Germany box, what it drops in grey

Exit status: 0 the conversion ran to its end; 1 it did not run or its output is
incomplete (the output is then left as it was); 2 wrong usage.
)";

enum OptionCode {
  kInNumbers = 256,
  kOutNumbers,
  kRegion,
  kSeparator,
  kView,
  kInEncoding,
  kOutEncoding,
  kOutputDir,
  kMap,
  kMapSize,
  kVersion
};

constexpr option kOptions[] = {
    {"from", required_argument, nullptr, 'f'},
    {"to", required_argument, nullptr, 't'},
    {"in-numbers", required_argument, nullptr, kInNumbers},
    {"out-numbers", required_argument, nullptr, kOutNumbers},
    {"region", required_argument, nullptr, kRegion},
    {"separator", required_argument, nullptr, kSeparator},
    {"view", no_argument, nullptr, kView},
    {"in-encoding", required_argument, nullptr, kInEncoding},
    {"out-encoding", required_argument, nullptr, kOutEncoding},
    {"output-dir", required_argument, nullptr, kOutputDir},
    {"map", required_argument, nullptr, kMap},
    {"map-size", required_argument, nullptr, kMapSize},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

struct CommandLine {
  TRunSettings settings;  // the choices every pass shares; kinds and names per file
  std::optional<TFileKind> from;
  std::optional<TFileKind> to;
  std::optional<std::string> output_dir;
  std::vector<std::string> files;
  bool quiet = false;
  std::optional<std::string> map;           // the picture to draw
  std::optional<std::string> map_size;      // as given
  std::vector<std::string> output_options;  // given options that only a conversion uses
};

constexpr int kDefaultMapWidth = 1600;
constexpr int kDefaultMapHeight = 1000;
constexpr int kLargestMapSide = 16384;

[[noreturn]] void UsageHint() {
  std::fputs("Try 'poiconv --help' for more information.\n", stderr);
  std::exit(kExitUsage);
}

[[noreturn]] void UsageError(const std::string& text) {
  std::fprintf(stderr, "poiconv: %s\n", text.c_str());
  UsageHint();
}

// "dat, csv, asc, gpx, kml, geojson or geojsonseq"
std::string KindNames() {
  std::string names;
  const auto kinds = FileKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) names += i + 1 == kinds.size() ? " or " : ", ";
    names += kinds[i].name;
  }
  return names;
}

void PrintUsage() {
  std::string usage = kUsageHead;
  for (const FileKindInfo& kind : FileKinds()) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict) of a false overlap
    // in "." + std::string(...) when optimising.
    std::string names;
    for (const std::string_view extension : kind.extensions) {
      if (extension.empty()) continue;
      if (!names.empty()) names += ' ';
      names += '.';
      names += extension;
    }
    if (!kind.read_only_extension.empty()) {
      names += " (.";
      names += kind.read_only_extension;
      names += " to read)";
    }
    char line[256];
    std::snprintf(line, sizeof line, "  %-11s %-28s %s\n", std::string(kind.name).c_str(),
                  names.c_str(), std::string(kind.holds).c_str());
    usage += line;
  }
  usage += kUsageTail;
  std::fputs(usage.c_str(), stdout);
}

TFileKind KindOption(const char* word) {
  if (std::optional<TFileKind> kind = KindFromWord(word)) return *kind;
  UsageError(std::string("unknown kind '") + word + "': use " + KindNames());
}

TNumberForm NumberFormOption(std::string_view word) {
  if (word == "longlat") return TNumberForm::nfLongLat;
  if (word == "mercator") return TNumberForm::nfMercator;
  UsageError("unknown number form '" + std::string(word) + "': use longlat or mercator");
}

TRegion RegionOption(std::string_view word) {
  if (word == "all") return TRegion::rgAll;
  if (word == "germany") return TRegion::rgGermany;
  UsageError("unknown region '" + std::string(word) + "': use all or germany");
}

char SeparatorOption(std::string_view word) {
  if (word == ";" || word == "/") return word.front();
  UsageError("unknown separator '" + std::string(word) + "': use ';' or '/'");
}

TextEncoding EncodingOption(std::string_view word) {
  if (word == "windows-1252" || word == "cp1252") return TextEncoding::windows1252;
  if (word == "utf-8" || word == "utf8") return TextEncoding::utf8;
  UsageError("unknown encoding '" + std::string(word) + "': use windows-1252 or utf-8");
}

// The option getopt_long just stumbled on.
std::string OffendingOption(char** argv) {
  const std::string word = argv[optind - 1];
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

CommandLine ParseOptions(int argc, char** argv) {
  CommandLine line;
  TRunSettings& settings = line.settings;
  opterr = 0;  // our own messages, in our own form
  for (;;) {
    const int code = getopt_long(argc, argv, ":f:t:qh", kOptions, nullptr);
    if (code == -1) break;
    switch (code) {
      case 'f':
        line.from = KindOption(optarg);
        break;
      case 't':
        line.to = KindOption(optarg);
        line.output_options.push_back("--to");
        break;
      case kInNumbers:
        settings.InputNumbers = NumberFormOption(optarg);
        break;
      case kOutNumbers:
        settings.OutputNumbers = NumberFormOption(optarg);
        line.output_options.push_back("--out-numbers");
        break;
      case kRegion:
        settings.Region = RegionOption(optarg);
        break;
      case kSeparator:
        settings.Separator = SeparatorOption(optarg);
        break;
      case kView:
        settings.Mode = TRunMode::rmView;
        line.output_options.push_back("--view");
        break;
      case kInEncoding:
        settings.InputEncoding = EncodingOption(optarg);
        break;
      case kOutEncoding:
        settings.OutputEncoding = EncodingOption(optarg);
        line.output_options.push_back("--out-encoding");
        break;
      case kOutputDir:
        line.output_dir = optarg;
        line.output_options.push_back("--output-dir");
        break;
      case kMap:
        line.map = optarg;
        break;
      case kMapSize:
        line.map_size = optarg;
        break;
      case 'q':
        line.quiet = true;
        break;
      case 'h':
        PrintUsage();
        std::exit(0);
      case kVersion:
        std::printf("poiconv %s\n", POICONV_VERSION);
        std::exit(0);
      case ':':
        UsageError("option '" + OffendingOption(argv) + "' needs a value");
      default:
        UsageError("unknown option '" + OffendingOption(argv) + "'");
    }
  }
  line.files.assign(argv + optind, argv + argc);
  return line;
}

void CheckFileCount(const CommandLine& line) {
  const auto given = line.files.size();
  if (line.map) {
    if (!line.output_options.empty()) {
      UsageError(line.output_options.front() + " does not apply to --map, which draws INPUT");
    }
    if (given != 1) UsageError("--map takes one file: INPUT");
  } else if (line.map_size) {
    UsageError("--map-size needs --map PICTURE");
  } else if (line.output_dir) {
    if (line.settings.Mode == TRunMode::rmView)
      UsageError("--view and --output-dir exclude each other");
    if (!line.to) UsageError("--output-dir needs --to KIND: the kind of the outputs");
    if (given == 0) UsageError("missing file: --output-dir needs at least one INPUT");
  } else if (line.settings.Mode == TRunMode::rmView) {
    if (given != 1) UsageError("--view takes one file: INPUT");
  } else if (given != 2) {
    UsageError(given < 2 ? "missing file: INPUT and OUTPUT are needed"
                         : "too many files: give INPUT and OUTPUT, or --to and --output-dir");
  }
}

// The kind a name gives when no option names it. A wrong name is told here and
// counted, so that every wrong name of a call is told before it ends.
std::optional<TFileKind> KindOfName(const std::optional<TFileKind>& chosen, const std::string& path,
                                    bool for_writing, int& wrong_names) {
  if (chosen) return chosen;
  if (std::optional<TFileKind> kind = KindFromName(path, for_writing)) return kind;
  ++wrong_names;
  if (for_writing && IsReadOnlyName(path)) {
    std::fprintf(stderr, "poiconv: %s: this kind is read only; write .%s instead\n", path.c_str(),
                 std::string(ExtensionOf(*KindFromName(path, false))).c_str());
    return std::nullopt;
  }
  std::fprintf(stderr, "poiconv: %s%s: the name names no kind; use %s %s\n",
               for_writing ? "falscher Outputfilename " : "falscher Inputfilename ", path.c_str(),
               for_writing ? "--to" : "--from", KindNames().c_str());
  return std::nullopt;
}

// GPX, KML and GeoJSON hold degrees by definition.
void CheckNumberForms(const TRunSettings& settings) {
  if (settings.InputNumbers == TNumberForm::nfMercator &&
      KindInfo(settings.InputKind).degrees_only) {
    UsageError("--in-numbers mercator: " + std::string(KindInfo(settings.InputKind).name) +
               " holds WGS 84 degrees, never Mercator metres");
  }
  if (settings.Mode == TRunMode::rmConvert && settings.OutputNumbers == TNumberForm::nfMercator &&
      KindInfo(settings.OutputKind).degrees_only) {
    UsageError("--out-numbers mercator: " + std::string(KindInfo(settings.OutputKind).name) +
               " holds WGS 84 degrees, never Mercator metres");
  }
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DIR/NAME with NAME's extension replaced by the kind's (or added, when it has none).
std::string OutputPathIn(const std::string& folder, const std::string& input, TFileKind kind) {
  std::string name = BaseName(input);
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name += '.';
  name += ExtensionOf(kind);
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

// Every pass of the call, its settings complete.
std::vector<TRunSettings> PlanPasses(const CommandLine& line) {
  std::vector<TRunSettings> passes;
  int wrong_names = 0;
  const bool converting = line.settings.Mode == TRunMode::rmConvert && !line.map;
  const std::size_t inputs = line.output_dir ? line.files.size() : 1;
  for (std::size_t i = 0; i < inputs; ++i) {
    TRunSettings settings = line.settings;
    settings.InputPath = line.files[i];
    const auto input_kind = KindOfName(line.from, settings.InputPath, false, wrong_names);
    if (converting) {
      settings.OutputPath = line.output_dir
                                ? OutputPathIn(*line.output_dir, settings.InputPath, *line.to)
                                : line.files[1];
    }
    const auto output_kind =
        converting ? KindOfName(line.to, settings.OutputPath, true, wrong_names) : line.to;
    if (input_kind) settings.InputKind = *input_kind;
    if (output_kind) settings.OutputKind = *output_kind;
    if (input_kind && (output_kind || !converting)) CheckNumberForms(settings);
    passes.push_back(std::move(settings));
  }
  if (wrong_names > 0) UsageHint();
  std::set<std::string> outputs;
  for (const TRunSettings& settings : passes) {
    if (line.output_dir && !outputs.insert(settings.OutputPath).second) {
      UsageError("two inputs would both be written to " + settings.OutputPath);
    }
  }
  return passes;
}

struct PassResult {
  PassOutcome outcome = PassOutcome::completed;
  TPassCounters counters;
};

PassResult RunOnePass(const TRunSettings& settings, const ConsoleOptions& options) {
  ConsoleHost host(settings, options, stdout, stderr);
  TPoiRecord record;
  PassResult result;
  result.outcome = RunPass(host, record, result.counters);
  return result;
}

int ExitStatusOf(PassOutcome outcome) {
  return outcome == PassOutcome::completed ? 0 : kExitIncomplete;
}

int RunSingle(const TRunSettings& settings, const ConsoleOptions& options) {
  const PassResult result = RunOnePass(settings, options);
  if (!options.quiet) std::fprintf(stderr, "%s\n", SummaryLine(result.counters).c_str());
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "poiconv: standard output: %s\n", std::strerror(errno));
    return kExitIncomplete;
  }
  return ExitStatusOf(result.outcome);
}

// One pass per file, as many at a time as there are cores; a summary line per
// file in the order given, then the total. The worst file's status is the call's.
int RunMany(const std::string& folder, const std::vector<TRunSettings>& passes,
            ConsoleOptions options) {
  // The folder is made when missing, as the outputs in it are.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "poiconv: %s: %s\n", folder.c_str(), std::strerror(errno));
    return kExitIncomplete;
  }
  options.progress_bar = false;
  std::vector<PassResult> results(passes.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < passes.size(); i = next++) {
      results[i] = RunOnePass(passes[i], options);
    }
  };
  const std::size_t workers =
      std::min<std::size_t>(passes.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  threads.clear();

  int status = 0;
  TPassCounters total;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    status = std::max(status, ExitStatusOf(results[i].outcome));
    total.RecordCount += results[i].counters.RecordCount;
    total.DeletedCount += results[i].counters.DeletedCount;
    total.ReplacedCount += results[i].counters.ReplacedCount;
    if (options.quiet) continue;
    std::fprintf(stderr, "%s -> %s: %s\n", passes[i].InputPath.c_str(),
                 passes[i].OutputPath.c_str(), SummaryLine(results[i].counters).c_str());
  }
  if (!options.quiet) {
    std::fprintf(stderr, "total: files %zu, %s\n", passes.size(), SummaryLine(total).c_str());
  }
  return status;
}

// --- Pictures of the POIs ------------------------------------------------------

PictureKind PictureOption(const std::string& path) {
  if (std::optional<PictureKind> kind = PictureKindOfName(path)) return *kind;
  UsageError("--map " + path + ": the name names no picture kind; use .png, .svg or .pdf");
}

// "1600x1000" into 1600 and 1000, each from 1 to kLargestMapSide.
std::pair<int, int> MapSizeOption(const std::optional<std::string>& given) {
  if (!given) return {kDefaultMapWidth, kDefaultMapHeight};
  const std::string& text = *given;
  auto side = [&text](std::size_t from, std::size_t to) {
    if (from == to || to - from > 5) return 0;
    int value = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (text[i] < '0' || text[i] > '9') return 0;
      value = value * 10 + (text[i] - '0');
    }
    return value <= kLargestMapSide ? value : 0;
  };
  const auto cross = text.find_first_of("xX");
  const int width = cross == std::string::npos ? 0 : side(0, cross);
  const int height = cross == std::string::npos ? 0 : side(cross + 1, text.size());
  if (width == 0 || height == 0) {
    UsageError("--map-size " + text + ": give WIDTHxHEIGHT in pixels, each 1 to " +
               std::to_string(kLargestMapSide));
  }
  return {width, height};
}

// A file's name for the picture: as it is when it reads as UTF-8, else its
// bytes as Windows-1252, the texts' own code page.
std::string FileNameText(const std::string& name) {
  const bool ascii = std::none_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
  return ascii || IsMultibyteUtf8(name) ? name : Windows1252ToUtf8(name);
}

// Reads INPUT as a conversion would and draws its POIs into the picture.
int RunMap(const CommandLine& line, const TRunSettings& settings, ConsoleOptions options) {
  const PictureKind kind = PictureOption(*line.map);
  const auto [width, height] = MapSizeOption(line.map_size);
  ConsoleHost host(settings, options, stdout, stderr);
  // A map has no output whose numbers the filter would test.
  MapPoiSource source = MapSourceOf(settings);
  source.filtered_numbers = TNumberForm::nfLongLat;
  MapReadHooks hooks;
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
  MapPois pois;
  const MapReadResult result = ReadMapPois(source, hooks, pois);
  host.SetPassRunning(false, TRunMode::rmView);
  if (result.outcome != MapReadOutcome::read) {
    host.ShowMessage(InputFailureMessage(result.failure, source.path));
    return kExitIncomplete;
  }

  MapScene scene;
  scene.basemap = &BuiltInBasemap();
  scene.pois = &pois;
  scene.title = FileNameText(BaseName(source.path));
  scene.region_box = settings.Region == TRegion::rgGermany;
  constexpr int kMargin = 40;
  const MapView view = Fit(pois.box, width, height, kMargin);
  std::string error;
  if (!WriteMapPicture(*line.map, kind, view, scene, error)) {
    std::fprintf(stderr, "poiconv: %s: the picture cannot be written (%s)\n", line.map->c_str(),
                 error.c_str());
    return kExitIncomplete;
  }
  if (!options.quiet) {
    TPassCounters counters;
    counters.RecordCount = pois.Count();
    counters.DeletedCount = pois.dropped_count;
    std::fprintf(stderr, "%s\n", SummaryLine(counters).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseOptions(argc, argv);
  CheckFileCount(line);
  const std::vector<TRunSettings> passes = PlanPasses(line);
  RemoveTemporaryOutputsOnSignals();
  ConsoleOptions options;
  options.quiet = line.quiet;
  options.progress_bar = ::isatty(STDERR_FILENO) == 1;
  if (line.map) return RunMap(line, passes.front(), options);
  if (line.output_dir) return RunMany(*line.output_dir, passes, options);
  return RunSingle(passes.front(), options);
}
