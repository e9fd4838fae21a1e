/*
 * Turns argv into one value: a filled CommandLine, a help or version request, or a usage error.
 * ParseCommandLine takes options one by one from getopt_long and passes each to ApplyOption, which
 * stores it by way of the word tables or a small parser. An OptionError is empty on success and
 * otherwise holds the message, and the first message ends the parse. Rules that span several
 * options are checked after the last one is read, since options may come in any order. getopt_long
 * keeps its state in process globals, so two threads must not parse at once.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/file_kinds.h"
#include "formats/osm/osm_select.h"
#include "formats/table/table_columns.h"

namespace {

// Codes start at 256, above what one byte can hold, so none can be mistaken for 'f', ':' or '?'. A
// new code needs a row in kOptions and a case in ApplyOption, unless ParseCommandLine deals with
// it first, as it does with kVersion.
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
  kInCrs,
  kOutCrs,
  kDelimiter,
  kColumns,
  kByteOrderMark,
  kCountry,
  kBox,
  kWithin,
  kNear,
  kDedupe,
  kSelect,
  kAreas,
  kNameTags,
  kRemarkTag,
  kNodeIndex,
  kBasemap,
  kBasemapAttribution,
  kVersion
};

// The null third field makes getopt_long return the fourth as its code, and the all-zero row ends
// the table. GNU getopt_long also accepts an unambiguous start of a name, such as --sum for
// --summary, so a new name can make a short form ambiguous that worked before.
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
    {"in-crs", required_argument, nullptr, kInCrs},
    {"out-crs", required_argument, nullptr, kOutCrs},
    {"output", required_argument, nullptr, 'o'},
    {"delimiter", required_argument, nullptr, kDelimiter},
    {"columns", required_argument, nullptr, kColumns},
    {"bom", no_argument, nullptr, kByteOrderMark},
    {"country", required_argument, nullptr, kCountry},
    {"bbox", required_argument, nullptr, kBox},
    {"within", required_argument, nullptr, kWithin},
    {"near", required_argument, nullptr, kNear},
    {"dedupe", required_argument, nullptr, kDedupe},
    {"select", required_argument, nullptr, kSelect},
    {"areas", required_argument, nullptr, kAreas},
    {"name-tags", required_argument, nullptr, kNameTags},
    {"remark-tag", required_argument, nullptr, kRemarkTag},
    {"node-index", required_argument, nullptr, kNodeIndex},
    {"basemap", required_argument, nullptr, kBasemap},
    {"basemap-attribution", required_argument, nullptr, kBasemapAttribution},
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

// Choose compares against words alone; what and choices are there for its error message. choices
// is typed by hand, so a new word has to be added there too. The span owns nothing, so the array
// behind it must live as long, as the constexpr arrays below do.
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
// A tab may come as the word, as a backslash and a t that the shell left alone, or as the tab
// character itself.
constexpr Word<char> kDelimiterWords[] = {{",", ','},    {";", ';'},   {"tab", '\t'},
                                          {"\\t", '\t'}, {"\t", '\t'}, {"|", '|'}};
constexpr WordChoice<char> kDelimiters = {"delimiter", "',', ';', tab or '|'", kDelimiterWords};
constexpr WordChoice<BadRecordChoice> kBadRecordChoices = {"bad record choice",
                                                           "write, skip or stop", kBadRecordWords};
constexpr Word<AreaChoice> kAreaWords[] = {{"point", AreaChoice::point},
                                           {"skip", AreaChoice::skip}};
constexpr WordChoice<AreaChoice> kAreaChoices = {"area choice", "point or skip", kAreaWords};

using OptionError = std::optional<std::string>;

// Sets value to what word means among choice's words, or tells what the option takes.
template <typename Value>
OptionError Choose(const WordChoice<Value>& choice, std::string_view word, Value& value) {
  // The match is exact, letter case included, and value keeps its old content when no word fits.
  // --region france gives "unknown region 'france': use all or germany".
  for (const Word<Value>& known : choice.words) {
    if (known.word != word) continue;
    value = known.value;
    return std::nullopt;
  }
  return "unknown " + std::string(choice.what) + " '" + std::string(word) + "': use " +
         std::string(choice.choices);
}

// --columns lat=GPS_N,lon=GPS_E: each key a part of the record.
OptionError ChooseColumns(std::string_view text, TableChoices& table) {
  // Each turn cuts off one item and its comma. Of "lat=GPS_N,lon=GPS_E" the first item is 9
  // characters long, so 10 go; the second has no comma after it, and std::min keeps the removal at
  // the 9 that are left. A comma at the very end is therefore accepted.
  while (!text.empty()) {
    const std::string_view item = text.substr(0, text.find(','));
    text.remove_prefix(std::min(text.size(), item.size() + 1));
    const auto equals = item.find('=');
    // Both sides of the first '=' must hold something. The empty item in lat=A,,lon=B has no '='
    // and fails here as well, while lat=A=B passes with the header A=B.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == item.size()) {
      return "--columns " + std::string(item) + ": give PART=HEADER, such as lat=GPS_N";
    }
    const std::string_view key = item.substr(0, equals);
    if (!PartOfName(key)) {
      return "--columns: unknown part '" + std::string(key) +
             "': use name, description, lat, lon, coordinates, street, housenumber, postcode, "
             "city, header, text7, text9, x2 or y2";
    }
    table.columns.emplace_back(key, item.substr(equals + 1));
  }
  return std::nullopt;
}

// kind is assigned before the checks: it is empty after an unknown word, but holds the kind after
// the read-only error. The caller gives up the whole CommandLine in both cases. A kind counts as
// writable when it has an open_writer.
OptionError ChooseKind(const char* word, std::optional<TFileKind>& kind, bool for_writing) {
  kind = KindFromWord(word);
  if (kind && for_writing && !KindInfo(*kind).open_writer) {
    return std::string(word) + " is read only: use " + KindNames(true);
  }
  if (kind) return std::nullopt;
  return std::string("unknown kind '") + word + "': use " + KindNames(for_writing);
}

// The non-empty words between commas: "name:de,name" is {"name:de", "name"}.
std::vector<std::string> SplitAtCommas(std::string_view text) {
  std::vector<std::string> words;
  // For "name:de,name", 12 characters long, the words run from 0 to 7 and from 8 to 12; start then
  // becomes 13 and the loop ends. std::min turns a search that finds no comma into the end of the
  // text. Empty text gives no words.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Whether PROJ is then asked about the CRS is the plan's matter: parsing loads no library.
OptionError CrsError(const char* option, std::string_view crs) {
  // The checks below read an empty CRS as an option not given, so an empty value has to fail here.
  if (!crs.empty()) return std::nullopt;
  return std::string(option) + " needs a coordinate system PROJ knows, such as EPSG:25832";
}

// Stores the value of the option getopt_long returned as code.
OptionError ApplyOption(int code, const char* value, CommandLine& line) {
  // Options that do not go with --map also add their name to output_options, where FileCountError
  // looks for them. value is null for options that take none, here --view, --bom and --quiet, so
  // their cases must not read it.
  TRunSettings& settings = line.settings;
  switch (code) {
    case 'f':
      return ChooseKind(value, line.from, false);
    case 't':
      line.output_options.push_back("--to");
      return ChooseKind(value, line.to, true);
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
    case kInEncoding: {
      OptionError error = Choose(kEncodings, value, settings.InputEncoding);
      // The table settings have their own encoding, set only when the option is given, so a table
      // can keep a default that differs from that of the other text kinds.
      settings.Table.input_encoding = settings.InputEncoding;
      return error;
    }
    case kOutEncoding: {
      line.output_options.push_back("--out-encoding");
      OptionError error = Choose(kEncodings, value, settings.OutputEncoding);
      settings.Table.output_encoding = settings.OutputEncoding;
      return error;
    }
    case kDelimiter: {
      OptionError error = Choose(kDelimiters, value, settings.Table.input_delimiter);
      // One option serves both directions: --delimiter tab sets tabs for reading and for writing.
      settings.Table.output_delimiter = settings.Table.input_delimiter;
      return error;
    }
    case kColumns:
      return ChooseColumns(value, settings.Table);
    case kByteOrderMark:
      line.output_options.push_back("--bom");
      settings.Table.byte_order_mark = true;
      return std::nullopt;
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
    case kBasemap:
      line.basemap = value;
      return std::nullopt;
    case kBasemapAttribution:
      line.basemap_attribution = value;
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
      // from_chars skips no blanks and takes no sign for an unsigned number. "10MB" parses as 10
      // but leaves end before the M, a number above 64 bits sets status, and empty text does too;
      // all are turned down together with 0.
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), bytes);
      if (status != std::errc() || end != text.data() + text.size() || bytes == 0) {
        return "unknown KMZ limit '" + std::string(text) + "': use a number of bytes above 0";
      }
      line.kmz_limit = bytes;
      return std::nullopt;
    }
    case kInCrs:
      settings.InputCrs = value;
      return CrsError("--in-crs", value);
    case kOutCrs:
      line.output_options.push_back("--out-crs");
      settings.OutputCrs = value;
      return CrsError("--out-crs", value);
    case 'o':
      line.output_options.push_back("--output");
      line.output = value;
      return std::nullopt;
    case kCountry:
      line.output_options.push_back("--country");
      return ParseCountries(value, settings.Filters);
    case kBox:
      line.output_options.push_back("--bbox");
      return ParseBox(value, settings.Filters);
    case kWithin:
      line.output_options.push_back("--within");
      settings.Filters.within_path = value;
      return std::nullopt;
    case kNear:
      line.output_options.push_back("--near");
      return ParseNear(value, settings.Filters);
    case kDedupe:
      line.output_options.push_back("--dedupe");
      return ParseDedupe(value, settings.Filters);
    case kSelect: {
      // The text itself is kept, one entry for each --select. The expression is compiled here on
      // its own just to find a mistake while parsing, and the compiled form is then dropped.
      settings.Reading.osm_select.push_back(value);
      const std::string expression[] = {value};
      auto compiled = OsmSelection::Compile(expression);
      if (auto* error = std::get_if<std::string>(&compiled)) return *error;
      return std::nullopt;
    }
    case kAreas:
      return Choose(kAreaChoices, value, settings.Reading.areas);
    case kNameTags:
      settings.Reading.osm_name_tags = SplitAtCommas(value);
      // A value of commas alone, such as ",", splits into no words and ends here.
      if (settings.Reading.osm_name_tags.empty()) return std::string("--name-tags needs a tag");
      return std::nullopt;
    case kRemarkTag:
      settings.Reading.osm_remark_tag = value;
      return std::nullopt;
    case kNodeIndex:
      settings.Reading.osm_node_index = value;
      return std::nullopt;
    case 'q':
      line.quiet = true;
      return std::nullopt;
  }
  // Not reached while each code in kOptions has a case above, 'h' and kVersion aside, which
  // ParseCommandLine returns on. With NDEBUG an option lacking its case would be ignored without a
  // word.
  assert(false && "getopt_long returns the codes of kOptions, '?', ':' and -1 only");
  return std::nullopt;
}

// The option getopt_long just stumbled on.
std::string OffendingOption(char** argv) {
  const std::string word = argv[optind - 1];
  // A long option is told without its value: --regin=all becomes --regin.
  if (word.starts_with("--")) return word.substr(0, word.find('='));
  return std::string("-") + static_cast<char>(optopt);
}

// Whether the files given are the ones the options call for.
OptionError FileCountError(const CommandLine& line) {
  // The first branch that fits decides, so the order matters: --map, then the options that need
  // it, --output, --output-dir, --view, and last the plain conversion. Each later branch can rely
  // on the earlier options being absent.
  const auto given = line.files.size();
  if (line.map) {
    if (!line.output_options.empty()) {
      // The options stand in the order given, so with --map a.png --bom --to csv it is --bom that
      // is told.
      return line.output_options.front() + " does not apply to --map, which draws INPUT";
    }
    if (given != 1) return "--map takes one file: INPUT";
    if (!line.settings.InputCrs.empty()) {
      return "--in-crs does not apply to --map: convert with --in-crs first, then draw the result";
    }
  } else if (line.map_size || line.map_scale || line.basemap || line.basemap_attribution) {
    // When several of these are given, this fixed order picks the one told, not their order on the
    // command line.
    return std::string(line.map_size    ? "--map-size"
                       : line.map_scale ? "--map-scale"
                       : line.basemap   ? "--basemap"
                                        : "--basemap-attribution") +
           " needs --map PICTURE";
  } else if (line.output) {
    if (line.settings.Mode == TRunMode::rmView) return "--view and --output exclude each other";
    if (line.output_dir) return "--output and --output-dir exclude each other";
    if (given == 0) return "missing file: --output OUTPUT needs at least one INPUT";
  } else if (line.output_dir) {
    if (line.settings.Mode == TRunMode::rmView) return "--view and --output-dir exclude each other";
    // With a directory there is no output name to read the kind from.
    if (!line.to) return "--output-dir needs --to KIND: the kind of the outputs";
    if (given == 0) return "missing file: --output-dir needs at least one INPUT";
  } else if (line.settings.Mode == TRunMode::rmView) {
    if (line.settings.Filters.Any()) return "--view lists every record: the filters do not apply";
    if (given != 1) return "--view takes one file: INPUT";
  } else if (given != 2) {
    // A plain conversion takes exactly two names: none or one is too few, three or more are too
    // many.
    return given < 2 ? "missing file: INPUT and OUTPUT are needed"
                     : "too many files: give INPUT and OUTPUT, or --to and --output-dir";
  }
  return std::nullopt;
}

// The Germany box is in degrees, and a conversion's filter tests the
// coordinates it writes: Mercator metres would drop every POI.
OptionError RegionError(const CommandLine& line) {
  const TRunSettings& settings = line.settings;
  // Only a conversion that writes Mercator is stopped; a view or a map passes. Longitude 13.4
  // becomes about 1490000 metres on the devices' sphere, far outside any range of degrees.
  if (settings.Mode != TRunMode::rmConvert || line.map || settings.Region != TRegion::rgGermany ||
      settings.OutputNumbers != TNumberForm::nfMercator) {
    return std::nullopt;
  }
  return "--region germany with --out-numbers mercator would drop every POI: the Germany box is "
         "in degrees, and the filter tests the coordinates written; filter in degrees first, "
         "then convert the result to Mercator";
}

// The devices' Mercator is its own option; it is not EPSG:3857, and one
// number may not be read or written in two systems at once.
OptionError CrsNumbersError(const CommandLine& line) {
  const TRunSettings& settings = line.settings;
  // Input and output are tested apart, so --in-crs EPSG:25832 with --out-numbers mercator is
  // accepted: each side still has a single system.
  const auto both = [](const std::string& crs, TNumberForm numbers) {
    return !crs.empty() && numbers == TNumberForm::nfMercator;
  };
  const char* const why =
      " exclude each other: the devices' Mercator (a sphere of radius 6371014 m) "
      "is not EPSG:3857; give one of them";
  if (both(settings.InputCrs, settings.InputNumbers)) {
    return std::string("--in-crs and --in-numbers mercator") + why;
  }
  if (both(settings.OutputCrs, settings.OutputNumbers)) {
    return std::string("--out-crs and --out-numbers mercator") + why;
  }
  return std::nullopt;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  optind = 0;  // GNU getopt starts afresh, so that a process may parse more than once
  opterr = 0;  // our own messages, in our own form
  for (;;) {
    // The leading ':' makes getopt_long return ':' for a missing value, which would otherwise come
    // back as '?' like an unknown option. A ':' after a letter means that the letter takes a
    // value.
    const int code = getopt_long(argc, argv, ":f:t:o:qh", kOptions, nullptr);
    if (code == -1) break;
    // Returning at once skips the file checks, so --help works without any file. A wrong option
    // standing before it has already ended the parse.
    if (code == 'h') return HelpRequest{};
    if (code == kVersion) return VersionRequest{};
    if (code == ':') return UsageError{{"option '" + OffendingOption(argv) + "' needs a value"}};
    if (code == '?') return UsageError{{"unknown option '" + OffendingOption(argv) + "'"}};
    if (OptionError error = ApplyOption(code, optarg, line)) return UsageError{{*error}};
  }
  // GNU getopt_long has by now moved the words that are not options to the end of argv, in their
  // order, so files may stand between options. A lone "-" counts as such a word and stays in the
  // list.
  line.files.assign(argv + optind, argv + argc);
  // These checks need every option in place: --region germany and --out-numbers mercator clash
  // whichever comes first. They run from the shape of the call to the meaning of its numbers, and
  // only the first failure is told.
  if (OptionError error = FileCountError(line)) return UsageError{{*error}};
  if (OptionError error = RegionError(line)) return UsageError{{*error}};
  if (OptionError error = CrsNumbersError(line)) return UsageError{{*error}};
  return line;
}

std::string UsageErrorText(const UsageError& error) {
  std::string text;
  for (const std::string& message : error.messages) text += "poiconv: " + message + "\n";
  return text + "Try 'poiconv --help' for more information.\n";
}

std::string KindNames(bool for_writing) {
  // The names are gathered before they are joined, because the last one in the list takes " or "
  // instead of a comma, and the filter decides which that is. Three names give "a, b or c", one
  // stands alone.
  std::vector<std::string_view> listed;
  for (const FileKindInfo& kind : FileKinds()) {
    if (!for_writing || kind.open_writer) listed.push_back(kind.name);
  }
  std::string names;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (i > 0) names += i + 1 == listed.size() ? " or " : ", ";
    names += listed[i];
  }
  return names;
}
