#include "cli/command_line.h"

#include <getopt.h>

#include <cassert>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/file_kinds.h"

namespace {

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
  kMapScale,
  kSummary,
  kBadRecords,
  kRejects,
  kKmzLimit,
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
    {"map-scale", required_argument, nullptr, kMapScale},
    {"summary", required_argument, nullptr, kSummary},
    {"bad-records", required_argument, nullptr, kBadRecords},
    {"rejects", required_argument, nullptr, kRejects},
    {"kmz-limit", required_argument, nullptr, kKmzLimit},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The words an option takes, and what each means.
template <typename Value>
struct Word {
  std::string_view word;
  Value value;
};

template <typename Value>
struct WordChoice {
  std::string_view what;     // "number form"
  std::string_view choices;  // "longlat or mercator"
  std::span<const Word<Value>> words;
};

constexpr Word<TNumberForm> kNumberFormWords[] = {{"longlat", TNumberForm::nfLongLat},
                                                  {"mercator", TNumberForm::nfMercator}};
constexpr Word<TRegion> kRegionWords[] = {{"all", TRegion::rgAll}, {"germany", TRegion::rgGermany}};
constexpr Word<char> kSeparatorWords[] = {{";", ';'}, {"/", '/'}};
constexpr Word<TextEncoding> kEncodingWords[] = {{"windows-1252", TextEncoding::windows1252},
                                                 {"cp1252", TextEncoding::windows1252},
                                                 {"utf-8", TextEncoding::utf8},
                                                 {"utf8", TextEncoding::utf8}};
constexpr Word<SummaryForm> kSummaryWords[] = {{"text", SummaryForm::text},
                                               {"json", SummaryForm::json}};

constexpr WordChoice<TNumberForm> kNumberForms = {"number form", "longlat or mercator",
                                                  kNumberFormWords};
constexpr WordChoice<TRegion> kRegions = {"region", "all or germany", kRegionWords};
constexpr WordChoice<char> kSeparators = {"separator", "';' or '/'", kSeparatorWords};
constexpr WordChoice<TextEncoding> kEncodings = {"encoding", "windows-1252 or utf-8",
                                                 kEncodingWords};
constexpr WordChoice<SummaryForm> kSummaryForms = {"summary form", "text or json", kSummaryWords};
constexpr Word<BadRecordChoice> kBadRecordWords[] = {{"write", BadRecordChoice::write},
                                                     {"skip", BadRecordChoice::skip},
                                                     {"stop", BadRecordChoice::stop}};
constexpr WordChoice<BadRecordChoice> kBadRecordChoices = {"bad record choice",
                                                           "write, skip or stop", kBadRecordWords};

using OptionError = std::optional<std::string>;

// Sets value to what word means among choice's words, or tells what the option takes.
template <typename Value>
OptionError Choose(const WordChoice<Value>& choice, std::string_view word, Value& value) {
  for (const Word<Value>& known : choice.words) {
    if (known.word != word) continue;
    value = known.value;
    return std::nullopt;
  }
  return "unknown " + std::string(choice.what) + " '" + std::string(word) + "': use " +
         std::string(choice.choices);
}

OptionError ChooseKind(const char* word, std::optional<TFileKind>& kind) {
  kind = KindFromWord(word);
  if (kind) return std::nullopt;
  return std::string("unknown kind '") + word + "': use " + KindNames();
}

// Stores the value of the option getopt_long returned as code.
OptionError ApplyOption(int code, const char* value, CommandLine& line) {
  TRunSettings& settings = line.settings;
  switch (code) {
    case 'f':
      return ChooseKind(value, line.from);
    case 't':
      line.output_options.push_back("--to");
      return ChooseKind(value, line.to);
    case kInNumbers:
      return Choose(kNumberForms, value, settings.InputNumbers);
    case kOutNumbers:
      line.output_options.push_back("--out-numbers");
      return Choose(kNumberForms, value, settings.OutputNumbers);
    case kRegion:
      return Choose(kRegions, value, settings.Region);
    case kSeparator:
      return Choose(kSeparators, value, settings.Separator);
    case kView:
      settings.Mode = TRunMode::rmView;
      line.output_options.push_back("--view");
      return std::nullopt;
    case kInEncoding:
      return Choose(kEncodings, value, settings.InputEncoding);
    case kOutEncoding:
      line.output_options.push_back("--out-encoding");
      return Choose(kEncodings, value, settings.OutputEncoding);
    case kOutputDir:
      line.output_dir = value;
      line.output_options.push_back("--output-dir");
      return std::nullopt;
    case kMap:
      line.map = value;
      return std::nullopt;
    case kMapSize:
      line.map_size = value;
      return std::nullopt;
    case kMapScale:
      line.map_scale = value;
      return std::nullopt;
    case kSummary:
      return Choose(kSummaryForms, value, line.summary);
    case kBadRecords:
      line.output_options.push_back("--bad-records");
      return Choose(kBadRecordChoices, value, settings.BadRecords);
    case kRejects:
      line.output_options.push_back("--rejects");
      settings.RejectsPath = value;
      return std::nullopt;
    case kKmzLimit: {
      const std::string_view text = value;
      std::uint64_t bytes = 0;
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), bytes);
      if (status != std::errc() || end != text.data() + text.size() || bytes == 0) {
        return "unknown KMZ limit '" + std::string(text) + "': use a number of bytes above 0";
      }
      line.kmz_limit = bytes;
      return std::nullopt;
    }
    case 'q':
      line.quiet = true;
      return std::nullopt;
  }
  assert(false && "getopt_long returns the codes of kOptions, '?', ':' and -1 only");
  return std::nullopt;
}

// The option getopt_long just stumbled on.
std::string OffendingOption(char** argv) {
  const std::string word = argv[optind - 1];
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

// Whether the files given are the ones the options call for.
OptionError FileCountError(const CommandLine& line) {
  const auto given = line.files.size();
  if (line.map) {
    if (!line.output_options.empty()) {
      return line.output_options.front() + " does not apply to --map, which draws INPUT";
    }
    if (given != 1) return "--map takes one file: INPUT";
  } else if (line.map_size) {
    return "--map-size needs --map PICTURE";
  } else if (line.map_scale) {
    return "--map-scale needs --map PICTURE";
  } else if (line.output_dir) {
    if (line.settings.Mode == TRunMode::rmView) return "--view and --output-dir exclude each other";
    if (!line.to) return "--output-dir needs --to KIND: the kind of the outputs";
    if (given == 0) return "missing file: --output-dir needs at least one INPUT";
  } else if (line.settings.Mode == TRunMode::rmView) {
    if (given != 1) return "--view takes one file: INPUT";
  } else if (given != 2) {
    return given < 2 ? "missing file: INPUT and OUTPUT are needed"
                     : "too many files: give INPUT and OUTPUT, or --to and --output-dir";
  }
  return std::nullopt;
}

// The Germany box is in degrees, and a conversion's filter tests the
// coordinates it writes: Mercator metres would drop every POI.
OptionError RegionError(const CommandLine& line) {
  const TRunSettings& settings = line.settings;
  if (settings.Mode != TRunMode::rmConvert || line.map || settings.Region != TRegion::rgGermany ||
      settings.OutputNumbers != TNumberForm::nfMercator) {
    return std::nullopt;
  }
  return "--region germany with --out-numbers mercator would drop every POI: the Germany box is "
         "in degrees, and the filter tests the coordinates written; filter in degrees first, "
         "then convert the result to Mercator";
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  optind = 0;  // GNU getopt starts afresh, so that a process may parse more than once
  opterr = 0;  // our own messages, in our own form
  for (;;) {
    const int code = getopt_long(argc, argv, ":f:t:qh", kOptions, nullptr);
    if (code == -1) break;
    if (code == 'h') return HelpRequest{};
    if (code == kVersion) return VersionRequest{};
    if (code == ':') return UsageError{{"option '" + OffendingOption(argv) + "' needs a value"}};
    if (code == '?') return UsageError{{"unknown option '" + OffendingOption(argv) + "'"}};
    if (OptionError error = ApplyOption(code, optarg, line)) return UsageError{{*error}};
  }
  line.files.assign(argv + optind, argv + argc);
  if (OptionError error = FileCountError(line)) return UsageError{{*error}};
  if (OptionError error = RegionError(line)) return UsageError{{*error}};
  return line;
}

std::string UsageErrorText(const UsageError& error) {
  std::string text;
  for (const std::string& message : error.messages) text += "poiconv: " + message + "\n";
  return text + "Try 'poiconv --help' for more information.\n";
}

std::string KindNames() {
  std::string names;
  const auto kinds = FileKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) names += i + 1 == kinds.size() ? " or " : ", ";
    names += kinds[i].name;
  }
  return names;
}
