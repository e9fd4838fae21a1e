// poiconv: converts POI files between the DAT, CSV and ASC kinds, headless.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "run/console_host.h"
#include "run/file_kinds.h"
#include "run/pass.h"

namespace {

constexpr int kExitIncomplete = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(Usage: poiconv [OPTIONS] INPUT OUTPUT
       poiconv --view [OPTIONS] INPUT
Converts a file of points of interest between the DAT, CSV and ASC kinds.

  -f, --from KIND         dat, csv or asc; default: INPUT's last three characters, any letter case
  -t, --to KIND           dat, csv or asc; default: OUTPUT's last three characters, any letter case
      --in-numbers FORM   longlat (default) or mercator
      --out-numbers FORM  longlat (default) or mercator
      --region REGION     all (default) or germany
      --separator CHAR    ';' (default) or '/': the ASC separator between name and remark
      --view              list the records of INPUT on standard output, labelled with the panel's captions
  -q, --quiet             no progress and no summary
  -h, --help              show this help
      --version           show the version

Examples:
  poiconv berlin.csv berlin.dat                          CSV to DAT, degrees
  poiconv berlin.dat berlin.csv                          DAT back to CSV
  poiconv --out-numbers mercator berlin.csv metres.csv   degrees to spherical Mercator metres
  poiconv --in-numbers mercator metres.csv degrees.dat   metres back to degrees
  poiconv --region germany europe.csv germany.asc        keep only the POIs inside Germany
  poiconv --separator / berlin.asc berlin.csv            ASC whose name and remark are split by '/'
  poiconv --view berlin.dat                              list the records of a file

Exit status: 0 the conversion ran to its end; 1 it did not run or its output is
incomplete (the output is then left as it was); 2 wrong usage.
)";

enum OptionCode { kInNumbers = 256, kOutNumbers, kRegion, kSeparator, kView, kVersion };

constexpr option kOptions[] = {
    {"from", required_argument, nullptr, 'f'},
    {"to", required_argument, nullptr, 't'},
    {"in-numbers", required_argument, nullptr, kInNumbers},
    {"out-numbers", required_argument, nullptr, kOutNumbers},
    {"region", required_argument, nullptr, kRegion},
    {"separator", required_argument, nullptr, kSeparator},
    {"view", no_argument, nullptr, kView},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

struct CommandLine {
  TRunSettings settings;
  std::optional<TFileKind> from;
  std::optional<TFileKind> to;
  bool quiet = false;
};

[[noreturn]] void UsageError(const std::string& text) {
  std::fprintf(stderr, "poiconv: %s\nTry 'poiconv --help' for more information.\n", text.c_str());
  std::exit(kExitUsage);
}

TFileKind KindOption(const char* word) {
  if (std::optional<TFileKind> kind = KindFromWord(word)) return *kind;
  UsageError(std::string("unknown kind '") + word + "': use dat, csv or asc");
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

// The kind a name gives when no option names it, as the batch start takes it.
TFileKind KindOfName(const std::optional<TFileKind>& chosen, const std::string& path,
                     const char* wrong_name_text, const char* option) {
  if (chosen) return *chosen;
  if (std::optional<TFileKind> kind = KindFromPathEnd(path)) return *kind;
  UsageError(std::string(wrong_name_text) + path +
             ": its last three characters name no kind; use " + option + " dat, csv or asc");
}

// The option getopt_long just stumbled on.
std::string OffendingOption(char** argv) {
  const std::string word = argv[optind - 1];
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

CommandLine ParseCommandLine(int argc, char** argv) {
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
      case 'q':
        line.quiet = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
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
  const int wanted = settings.Mode == TRunMode::rmView ? 1 : 2;
  const int given = argc - optind;
  if (given != wanted) {
    UsageError(wanted == 1 ? "--view takes one file: INPUT"
                           : (given < 2 ? "missing file: INPUT and OUTPUT are needed"
                                        : "too many files: give INPUT and OUTPUT"));
  }
  settings.InputPath = argv[optind];
  settings.InputKind =
      KindOfName(line.from, settings.InputPath, "falscher Inputfilename ", "--from");
  if (settings.Mode == TRunMode::rmConvert) {
    settings.OutputPath = argv[optind + 1];
    settings.OutputKind =
        KindOfName(line.to, settings.OutputPath, "falscher Outputfilename ", "--to");
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line = ParseCommandLine(argc, argv);
  ConsoleOptions options;
  options.quiet = line.quiet;
  options.progress_bar = ::isatty(STDERR_FILENO) == 1;
  ConsoleHost host(line.settings, options, stdout, stderr);
  TPoiRecord record;
  TPassCounters counters;
  const PassOutcome outcome = RunPass(host, record, counters);
  host.PrintSummary(counters);
  if (std::fflush(stdout) != 0) return kExitIncomplete;
  return outcome == PassOutcome::completed ? 0 : kExitIncomplete;
}
