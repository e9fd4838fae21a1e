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

#include "formats/file_kinds.h"
#include "formats/output_file.h"
#include "run/console_host.h"
#include "run/pass.h"

namespace {

constexpr int kExitIncomplete = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsageHead = R"(Usage: poiconv [OPTIONS] INPUT OUTPUT
       poiconv --view [OPTIONS] INPUT
       poiconv --to KIND --output-dir DIR [OPTIONS] INPUT...
Converts a file of points of interest between the kinds below.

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
};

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
    std::string names = "." + std::string(kind.extensions[0]);
    for (std::size_t i = 1; i < kind.extensions.size(); ++i) {
      if (!kind.extensions[i].empty()) names += " ." + std::string(kind.extensions[i]);
    }
    if (!kind.read_only_extension.empty()) {
      names += " (." + std::string(kind.read_only_extension) + " to read)";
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
        break;
      case kInNumbers:
        settings.InputNumbers = NumberFormOption(optarg);
        break;
      case kOutNumbers:
        settings.OutputNumbers = NumberFormOption(optarg);
        break;
      case kRegion:
        settings.Region = RegionOption(optarg);
        break;
      case kSeparator:
        settings.Separator = SeparatorOption(optarg);
        break;
      case kView:
        settings.Mode = TRunMode::rmView;
        break;
      case kInEncoding:
        settings.InputEncoding = EncodingOption(optarg);
        break;
      case kOutEncoding:
        settings.OutputEncoding = EncodingOption(optarg);
        break;
      case kOutputDir:
        line.output_dir = optarg;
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
  if (line.output_dir) {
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
  const bool converting = line.settings.Mode == TRunMode::rmConvert;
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

}  // namespace

int main(int argc, char** argv) {
  const CommandLine line = ParseOptions(argc, argv);
  CheckFileCount(line);
  const std::vector<TRunSettings> passes = PlanPasses(line);
  RemoveTemporaryOutputsOnSignals();
  ConsoleOptions options;
  options.quiet = line.quiet;
  options.progress_bar = ::isatty(STDERR_FILENO) == 1;
  if (line.output_dir) return RunMany(*line.output_dir, passes, options);
  return RunSingle(passes.front(), options);
}
