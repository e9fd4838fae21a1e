/*
 * Turns a parsed command line into a Plan, or into a UsageError that says why it can't run.
 * PassesOf copies the line's settings for each pass, NameFilesAndKinds fills in paths and kinds,
 * and the option checks then run on the finished settings, because they depend on those kinds.
 * Helpers report a failure as an optional message, while wrong names gather in one shared
 * UsageError. PlanPasses then goes on to the steps that need more than the text of the call: PROJ,
 * comparing files, reading the area file, and last the map picture.
 */
#include "cli/plan.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>
#include <string_view>
#include <utility>

#include "filters/area_file.h"
#include "formats/crs_transform.h"
#include "formats/file_kinds.h"
#include "io/byte_stream.h"
#include "io/same_file.h"
#include "record/ascii_text.h"

namespace {

// The default sides serve a PNG with no --map-size. The limit below binds sizes given as
// WIDTHxHEIGHT; papers don't pass through it, and the largest, A0, comes to 4967 by 7021 pixels as
// a PNG.
constexpr int kDefaultMapWidth = 1600;
constexpr int kDefaultMapHeight = 1000;
constexpr int kLargestMapSide = 16384;
// A PNG on paper has 150 pixels an inch; SVG and PDF count points, 72 an inch.
constexpr double kPaperPixelsPerPoint = 150.0 / 72;

struct Paper {
  const char* name;
  int short_side, long_side;  // points
};
constexpr Paper kPapers[] = {{"A5", 420, 595},    {"A4", 595, 842},   {"A3", 842, 1191},
                             {"A2", 1191, 1684},  {"A1", 1684, 2384}, {"A0", 2384, 3370},
                             {"letter", 612, 792}};

// "A4" (portrait) or "A4-landscape", in any letter case: its sides in points.
std::optional<std::pair<int, int>> PaperOf(const std::string& text) {
  constexpr std::string_view kLandscape = "-landscape";
  std::string_view name = text;
  // The strict size test comes first because the subtraction would wrap on a shorter text and
  // substr would throw. It also keeps a bare "-landscape" from counting as a paper with an empty
  // name.
  const bool landscape =
      name.size() > kLandscape.size() &&
      EqualIgnoringAsciiCase(name.substr(name.size() - kLandscape.size()), kLandscape);
  if (landscape) name.remove_suffix(kLandscape.size());
  for (const Paper& paper : kPapers) {
    if (!EqualIgnoringAsciiCase(name, paper.name)) continue;
    if (landscape) return std::pair{paper.long_side, paper.short_side};
    return std::pair{paper.short_side, paper.long_side};
  }
  // No match is not an error yet: the caller goes on to try the text as WIDTHxHEIGHT.
  return std::nullopt;
}

// "1.5" into 1.5: from 0.25 to 16.
std::optional<double> MapScaleOf(const std::optional<std::string>& given) {
  // An option not given means scale 1, so nullopt is left to mean a text that was given and is
  // wrong. The caller relies on this when it quotes the text in its message.
  if (!given) return 1.0;
  double value = 0;
  const char* end = given->data() + given->size();
  const auto [at, error] = std::from_chars(given->data(), end, value);
  // Reading must stop exactly at the end, so "2x" is refused although 2 was parsed. The range is
  // written as a negated "inside" test because from_chars accepts "nan", which fails both
  // comparisons and so is refused too.
  if (error != std::errc() || at != end || !(value >= 0.25 && value <= 16)) return std::nullopt;
  return value;
}

// The kind a name gives when no option names it. A wrong name is told and the
// planning goes on, so that every wrong name of a call is told.
std::optional<TFileKind> KindOfName(const std::optional<TFileKind>& chosen, const std::string& path,
                                    bool for_writing, UsageError& errors) {
  // An explicit --from or --to wins over the name, which is also what lets "-" through.
  if (chosen) return chosen;
  if (path == kStandardStreamName) {
    errors.messages.push_back(
        for_writing
            ? "- names standard output, which has no name to tell its kind: use --to KIND"
            : "- names standard input, which has no name to tell its kind: use --from KIND");
    return std::nullopt;
  }
  if (std::optional<TFileKind> kind = KindFromName(path, for_writing)) return kind;
  if (for_writing && IsReadOnlyName(path)) {
    // The dereference relies on IsReadOnlyName holding just for names that KindFromName resolves
    // for reading. A kind with a writer can still be written under its first extension, so the
    // message suggests that one; without a writer, another kind has to be chosen.
    const FileKindInfo& read_kind = KindInfo(*KindFromName(path, false));
    errors.messages.push_back(read_kind.open_writer
                                  ? path + ": this kind is read only; write ." +
                                        std::string(read_kind.extensions[0]) + " instead"
                                  : path + ": " + std::string(read_kind.name) +
                                        " is read only; name an output of another kind");
    return std::nullopt;
  }
  errors.messages.push_back(
      std::string(for_writing ? "falscher Outputfilename " : "falscher Inputfilename ") + path +
      ": the name names no kind; use " + (for_writing ? "--to " : "--from ") +
      KindNames(for_writing));
  return std::nullopt;
}

// GPX, KML and GeoJSON hold degrees by definition.
std::optional<std::string> NumberFormError(const TRunSettings& settings) {
  const auto degrees_only = [](TNumberForm numbers, TFileKind kind) {
    return numbers == TNumberForm::nfMercator && KindInfo(kind).degrees_only;
  };
  const auto message = [](const char* option, TFileKind kind) {
    return std::string(option) + " mercator: " + std::string(KindInfo(kind).name) +
           " holds WGS 84 degrees, never Mercator metres";
  };
  if (degrees_only(settings.InputNumbers, settings.InputKind)) {
    return message("--in-numbers", settings.InputKind);
  }
  // The output side counts in convert mode alone; the input side is tested in every mode.
  if (settings.Mode == TRunMode::rmConvert &&
      degrees_only(settings.OutputNumbers, settings.OutputKind)) {
    return message("--out-numbers", settings.OutputKind);
  }
  return std::nullopt;
}

// GPX, KML and GeoJSON hold WGS 84 degrees: no other coordinate system applies to them.
std::optional<std::string> CrsKindError(const TRunSettings& settings, TFileKind input_kind) {
  const auto message = [](const char* option, TFileKind kind) {
    return std::string(option) + ": " + std::string(KindInfo(kind).name) +
           " holds WGS 84 degrees, in no other coordinate system";
  };
  if (!settings.InputCrs.empty() && KindInfo(input_kind).degrees_only) {
    return message("--in-crs", input_kind);
  }
  if (settings.Mode == TRunMode::rmConvert && !settings.OutputCrs.empty() &&
      KindInfo(settings.OutputKind).degrees_only) {
    return message("--out-crs", settings.OutputKind);
  }
  return std::nullopt;
}

// The options of OpenStreetMap input with an input of another kind: they
// would change nothing, and nothing is to change silently. --areas applies to
// every kind that holds areas: OSM, GeoJSON and KML.
std::optional<std::string> OsmOptionError(const TRunSettings& settings) {
  const TFileKind kind = settings.InputKind;
  if (kind == TFileKind::fkOsm) return std::nullopt;
  const ReadOptions& reading = settings.Reading;
  // The first option set, in this order, is the one named; nullptr means that none was given.
  const char* option = !reading.osm_select.empty()       ? "--select"
                       : !reading.osm_name_tags.empty()  ? "--name-tags"
                       : !reading.osm_remark_tag.empty() ? "--remark-tag"
                       : !reading.osm_node_index.empty() ? "--node-index"
                                                         : nullptr;
  if (option) {
    return std::string(option) + " applies to OpenStreetMap input, not to " + settings.InputPath;
  }
  const bool holds_areas =
      kind == TFileKind::fkGeoJson || kind == TFileKind::fkGeoJsonSeq || kind == TFileKind::fkKml;
  if (reading.areas == AreaChoice::point && !holds_areas) {
    return "--areas point reads the areas of OpenStreetMap, GeoJSON and KML input; " +
           settings.InputPath + " holds none";
  }
  return std::nullopt;
}

// The table's options where no table is read or written, and the tab a
// .tsv output is written with unless --delimiter says otherwise.
std::optional<std::string> TableOptionError(const CommandLine& line, TRunSettings& settings) {
  const bool reads_table = settings.InputKind == TFileKind::fkTable;
  const bool writes_table = settings.OutputKind == TFileKind::fkTable &&
                            settings.Mode == TRunMode::rmConvert && !line.map;
  TableChoices& table = settings.Table;
  if (!table.columns.empty() && !reads_table) return "--columns applies to a table INPUT";
  // A delimiter of 0 means that none was given. The one option serves both directions, so it is
  // refused just when neither side is a table.
  if (table.input_delimiter != 0 && !reads_table && !writes_table) {
    return "--delimiter applies to a table INPUT or OUTPUT";
  }
  if (table.byte_order_mark && !writes_table) return "--bom applies to a table OUTPUT";
  const std::string& output = settings.OutputPath;
  // The length test keeps the subtraction from wrapping and leaves out a name that is nothing but
  // ".tsv". A given delimiter skips this block, so the tab does not override it.
  if (writes_table && table.input_delimiter == 0 && output.size() > 4 &&
      EqualIgnoringAsciiCase(std::string_view(output).substr(output.size() - 4), ".tsv")) {
    table.output_delimiter = '\t';
  }
  return std::nullopt;
}

// Whether PROJ knows the coordinate systems asked for, told in PROJ's words
// before anything runs. Only then is libproj loaded.
std::optional<std::string> UnknownCrsError(const TRunSettings& settings) {
  const auto check = [](const char* option, const std::string& crs,
                        CrsTransform::Direction direction) -> std::optional<std::string> {
    std::string error;
    // Create serves purely as a test here: the transform it returns is dropped, and its error text
    // becomes the message. The empty test stands first so that a call without coordinate systems
    // makes no transform.
    if (crs.empty() || CrsTransform::Create(crs, direction, error)) return std::nullopt;
    return std::string(option) + " " + error;
  };
  if (auto error = check("--in-crs", settings.InputCrs, CrsTransform::Direction::to_degrees)) {
    return error;
  }
  return check("--out-crs", settings.OutputCrs, CrsTransform::Direction::from_degrees);
}

// DIR/NAME with NAME's extension replaced by the kind's (or added, when it has none).
std::string OutputPathIn(const std::string& folder, const std::string& input, TFileKind kind) {
  // The input's folder is dropped, so a/t.gpx and b/t.gpx end in the same output path;
  // SharedOutputError catches that later.
  std::string name = std::filesystem::path(input).filename().string();
  const auto dot = name.rfind('.');
  // Just the last extension goes: "a.b.gpx" keeps "a.b". A dot at position 0 starts a hidden
  // file's name rather than an extension, so ".gpx" stays whole and gets the new extension added.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name += '.';
  name += ExtensionOf(kind);
  // An empty folder must not gain a slash, which would turn the name into a path from the root.
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

// Names the files of the pass for input number i and sets their kinds; a
// wrong name is added to errors. Returns whether the kinds the pass needs are known.
bool NameFilesAndKinds(const CommandLine& line, std::size_t i, TRunSettings& settings,
                       UsageError& errors) {
  const bool converting = line.settings.Mode == TRunMode::rmConvert && !line.map;
  settings.InputPath = line.files[i];
  const auto input_kind = KindOfName(line.from, settings.InputPath, false, errors);
  if (converting) {
    // With --output-dir, --to must be set, as it is dereferenced without a test. Otherwise -o
    // comes before the second file name, and with neither the path is empty and goes to KindOfName
    // like any other.
    settings.OutputPath = line.output_dir
                              ? OutputPathIn(*line.output_dir, settings.InputPath, *line.to)
                              : line.output.value_or(line.files.size() > 1 ? line.files[1] : "");
  }
  // When nothing is converted there is no output name to judge, so --to is passed on as it stands
  // and its absence is no failure.
  const auto output_kind =
      converting ? KindOfName(line.to, settings.OutputPath, true, errors) : line.to;
  if (input_kind) settings.InputKind = *input_kind;
  if (output_kind) settings.OutputKind = *output_kind;
  return input_kind && (output_kind || !converting);
}

// The inputs after the first of -o, each of the kind its name or --from gives.
void NameFurtherInputs(const CommandLine& line, TRunSettings& settings, UsageError& errors) {
  bool standard_input = line.files.front() == kStandardStreamName;
  for (std::size_t i = 1; i < line.files.size(); ++i) {
    const std::string& path = line.files[i];
    // exchange sets the flag and returns its old value, so the first "-" passes and a second one
    // is refused. The flag starts true when the first input is already "-".
    if (path == kStandardStreamName && std::exchange(standard_input, true)) {
      errors.messages.push_back("- names standard input twice: it can be read once");
      continue;
    }
    const auto kind = KindOfName(line.from, path, false, errors);
    if (!kind) continue;
    if (std::optional<std::string> error = CrsKindError(settings, *kind)) {
      errors.messages.push_back(*error);
      continue;
    }
    // A copy with just the kind changed lets NumberFormError judge this input by the same rules as
    // the first, without touching the settings of the pass.
    TRunSettings input = settings;
    input.InputKind = *kind;
    if (std::optional<std::string> error = NumberFormError(input)) {
      errors.messages.push_back(*error);
      continue;
    }
    settings.FurtherInputs.push_back({path, *kind});
  }
}

// The passes, or every wrong name and the first wrong number form among them.
std::variant<std::vector<TRunSettings>, UsageError> PassesOf(const CommandLine& line) {
  std::vector<TRunSettings> passes;
  UsageError errors;
  // With --output-dir there is a pass for each file; otherwise one pass, whose further files are
  // an output or the inputs of -o. At least one file must be present: entry 0 is read untested,
  // and PlanPasses takes the front of the result.
  const std::size_t inputs = line.output_dir ? line.files.size() : 1;
  for (std::size_t i = 0; i < inputs; ++i) {
    if (line.output_dir && line.files[i] == kStandardStreamName) {
      errors.messages.push_back(
          "--output-dir names each output after its INPUT, and - has no name");
      continue;
    }
    TRunSettings settings = line.settings;
    // When a kind is unknown the option checks are skipped, as they would judge a kind nobody
    // chose. KindOfName has then added a message, so the incomplete pass pushed below is not
    // returned.
    if (NameFilesAndKinds(line, i, settings, errors)) {
      std::optional<std::string> error = NumberFormError(settings);
      if (!error) error = CrsKindError(settings, settings.InputKind);
      if (!error) error = OsmOptionError(settings);
      // Unlike wrong names, a wrong option ends the loop: the options are common to all passes,
      // and the same complaint would come again for file after file. Names already found wrong
      // stay in the answer.
      if (error) {
        errors.messages.push_back(*error);
        return errors;
      }
      if (std::optional<std::string> error = TableOptionError(line, settings)) {
        errors.messages.push_back(*error);
        return errors;
      }
    }
    if (line.output) NameFurtherInputs(line, settings, errors);
    passes.push_back(std::move(settings));
  }
  if (!errors.messages.empty()) return errors;
  return passes;
}

// Two passes that write one file, or one that writes over another's input,
// which may be read at that moment. A pass's own input is its pass's to refuse.
std::optional<std::string> SharedOutputError(const std::vector<TRunSettings>& passes) {
  InputFiles inputs;
  // All inputs are gathered before any output is tested, so that the output of an early pass is
  // also compared with the input of a later one.
  for (const TRunSettings& settings : passes) inputs.Add(settings.InputPath);
  std::set<std::string> outputs;
  for (const TRunSettings& settings : passes) {
    if (!outputs.insert(settings.OutputPath).second) {
      return "two inputs would both be written to " + settings.OutputPath;
    }
    const std::optional<std::string> input = inputs.Find(settings.OutputPath);
    // A match with the pass's own input is let through here; a match with another's is refused.
    if (input && !IsSameFile(settings.InputPath, *input)) {
      return settings.OutputPath + " would replace the input " + *input;
    }
  }
  return std::nullopt;
}

// "1600x1000" into 1600 and 1000, each from 1 to kLargestMapSide.
std::optional<std::pair<int, int>> MapSizeOf(const std::optional<std::string>& given) {
  if (!given) return std::pair{kDefaultMapWidth, kDefaultMapHeight};
  const std::string& text = *given;
  // Reads the digits in [from, to) and returns 0 for anything wrong, which works because 0 is no
  // valid side. At most five digits are taken, enough for 16384 and too few to overflow an int.
  auto side = [&text](std::size_t from, std::size_t to) {
    if (from == to || to - from > 5) return 0;
    int value = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (text[i] < '0' || text[i] > '9') return 0;
      value = value * 10 + (text[i] - '0');
    }
    return value <= kLargestMapSide ? value : 0;
  };
  // For "1600x1000" the cross is at 4, so the sides are read from [0, 4) and [5, 9). A second "x"
  // falls into the height and is refused there as a non-digit.
  const auto cross = text.find_first_of("xX");
  const int width = cross == std::string::npos ? 0 : side(0, cross);
  const int height = cross == std::string::npos ? 0 : side(cross + 1, text.size());
  if (width == 0 || height == 0) return std::nullopt;
  return std::pair{width, height};
}

// Needs line.map to be set. The size is tried as a paper first and as pixels second, so both forms
// share --map-size.
std::variant<MapPicture, UsageError> MapPictureOf(const CommandLine& line) {
  const std::string& path = *line.map;
  const std::optional<PictureKind> kind = PictureKindOfName(path);
  if (!kind) {
    return UsageError{
        {"--map " + path + ": the name names no picture kind; use .png, .svg or .pdf"}};
  }
  const std::optional<double> scale = MapScaleOf(line.map_scale);
  if (!scale)
    return UsageError{{"--map-scale " + *line.map_scale + ": give a number from 0.25 to 16"}};
  // A document is a page: A4 across unless told otherwise.
  const bool document = *kind != PictureKind::png;
  // Stays empty for a PNG without a size, which then takes the default sides, and for a text that
  // names no paper, which MapSizeOf judges next.
  std::optional<std::pair<int, int>> paper = line.map_size ? PaperOf(*line.map_size)
                                             : document    ? PaperOf("A4-landscape")
                                                           : std::nullopt;
  MapPicture picture{path, *kind, 0, 0, *scale, std::nullopt};
  if (paper) {
    const std::pair<int, int> sheet = paper.value_or(std::pair{0, 0});
    // An A4 PNG gets 595 * 150 / 72 = 1239.6, so 1240 pixels, by 1754. The scale grows by the same
    // factor, or lettering and lines would come out less than half as large on the paper.
    const double pixels = document ? 1 : kPaperPixelsPerPoint;
    picture.width = int(std::lround(sheet.first * pixels));
    picture.height = int(std::lround(sheet.second * pixels));
    picture.scale = *scale * pixels;
  } else {
    const auto size = MapSizeOf(line.map_size);
    // MapSizeOf fails just for a text that was given, so map_size can be dereferenced in the
    // message.
    if (!size) {
      return UsageError{{"--map-size " + *line.map_size +
                         ": give WIDTHxHEIGHT in pixels, each 1 to " +
                         std::to_string(kLargestMapSide) +
                         ", or a paper: A5 to A0 or letter, "
                         "-landscape for across"}};
    }
    picture.width = size->first;
    picture.height = size->second;
  }
  if (line.basemap) {
    std::string error;
    picture.tiles = TileSourceOfWord(*line.basemap, line.basemap_attribution.value_or(""), error);
    // Failure is told by the error text, not by the value returned, so error must start out empty.
    if (!error.empty()) return UsageError{{"--basemap: " + error}};
  }
  return picture;
}

}  // namespace

std::variant<Plan, UsageError> PlanPasses(const CommandLine& line) {
  Plan plan;
  plan.output_dir = line.output_dir;
  plan.merging = line.output.has_value();
  plan.quiet = line.quiet;
  plan.summary = line.summary;
  plan.kmz_limit = line.kmz_limit;
  auto passes = PassesOf(line);
  if (auto* errors = std::get_if<UsageError>(&passes)) return std::move(*errors);
  plan.passes = std::move(std::get<std::vector<TRunSettings>>(passes));
  // The first pass speaks for all: each starts as a copy of line.settings, and nothing above
  // changes its coordinate systems.
  if (std::optional<std::string> error = UnknownCrsError(plan.passes.front())) {
    return UsageError{{*error}};
  }
  // Without --output-dir there is one pass, so no other pass to collide with.
  if (line.output_dir) {
    if (std::optional<std::string> error = SharedOutputError(plan.passes)) {
      return UsageError{{*error}};
    }
  }
  if (const std::string& path = line.settings.Filters.within_path; !path.empty()) {
    // The area file is read once, and the passes share the resulting set through a pointer to
    // const instead of each loading its own.
    auto areas = ReadAreaFile(path);
    if (auto* error = std::get_if<std::string>(&areas)) return UsageError{{"--within " + *error}};
    for (TRunSettings& pass : plan.passes) {
      pass.Filters.within = std::get<std::shared_ptr<const AreaSet>>(areas);
    }
  }
  if (line.map) {
    auto picture = MapPictureOf(line);
    if (auto* error = std::get_if<UsageError>(&picture)) return std::move(*error);
    plan.map = std::get<MapPicture>(picture);
  }
  return plan;
}
