/*
 * Feeds lists of words to the command line parser and compares what comes out as plain text, so
 * that a table row is just the words and the expected line. An accepted line is described by its
 * files and its departures from the defaults; a refused one is compared by its error messages. The
 * tables go from accepted spellings through wrong options and wrong numbers of files to options
 * that exclude each other. All parses share one process, and with it the state getopt_long keeps,
 * so rows rely on each parse starting anew. The help text is checked against the table of file
 * kinds.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/help.h"
#include "formats/file_kinds.h"
#include "parse_words.h"

namespace {

using Words = std::vector<std::string>;

// The options that differ from the defaults, in a fixed order, so that a row
// names only what its words change.
std::string Describe(const CommandLine& line) {
  // Default settings are the reference: an option that sets the default value leaves no trace.
  // "--region germany --region all" therefore shows no region at all.
  const TRunSettings defaults;
  const TRunSettings& settings = line.settings;
  std::string text = "files";
  for (const std::string& file : line.files) text += " " + file;
  // The second argument is built even when the first is false, so each call must be able to form
  // its text from an absent value. That is why the calls below use value_or and why the kind
  // helper tests its optional before reading it.
  const auto add = [&text](bool given, const std::string& what) {
    if (given) text += "; " + what;
  };
  const auto kind = [](const std::optional<TFileKind>& kind) {
    return kind ? std::string(KindInfo(*kind).name) : "";
  };
  add(line.from.has_value(), "from " + kind(line.from));
  add(line.to.has_value(), "to " + kind(line.to));
  add(settings.Mode == TRunMode::rmView, "view");
  // The words are fixed and printed for whatever differs from the default. That holds while a
  // setting has two values; with a third, each value needs a line of its own, as the bad record
  // choices have below.
  add(settings.InputNumbers != defaults.InputNumbers, "in-numbers mercator");
  add(settings.OutputNumbers != defaults.OutputNumbers, "out-numbers mercator");
  add(settings.Region != defaults.Region, "region germany");
  add(settings.Separator != defaults.Separator, std::string("separator ") + settings.Separator);
  add(settings.InputEncoding != defaults.InputEncoding, "in-encoding utf-8");
  add(settings.OutputEncoding != defaults.OutputEncoding, "out-encoding utf-8");
  add(line.output_dir.has_value(), "output-dir " + line.output_dir.value_or(""));
  add(line.map.has_value(), "map " + line.map.value_or(""));
  add(line.map_size.has_value(), "map-size " + line.map_size.value_or(""));
  add(line.quiet, "quiet");
  add(line.summary == SummaryForm::json, "summary json");
  // Writing bad records is the choice not shown; the other two are told apart by name.
  add(settings.BadRecords == BadRecordChoice::skip, "bad-records skip");
  add(settings.BadRecords == BadRecordChoice::stop, "bad-records stop");
  // Keeps the order and the repeats of the list, so a row can check that each use was recorded.
  // "-t csv --to asc" shows --to twice, though only asc holds as the kind.
  std::string output_options;
  for (const std::string& option : line.output_options) output_options += " " + option;
  add(!output_options.empty(), "conversion options" + output_options);
  return text;
}

// Turns each outcome of a parse into one comparable line. Whatever is neither a command line, help
// nor version must be a usage error, or std::get throws. Only the first message is shown; tests
// that must know there is no second one compare the whole list through ParseErrors.
std::string DescribeParse(const Words& words) {
  const ParsedCommandLine parsed = Parse(words);
  if (const auto* line = std::get_if<CommandLine>(&parsed)) return Describe(*line);
  if (std::holds_alternative<HelpRequest>(parsed)) return "help";
  if (std::holds_alternative<VersionRequest>(parsed)) return "version";
  return "usage error: " + std::get<UsageError>(parsed).messages.at(0);
}

// Two records are checked at once: the value that holds, and the conversion options listed under
// their long names. In "-qfcsv -t dat" q takes no value and f takes the rest, "csv"; only -t
// enters the list, as --to. "--out-encoding windows-1252" changes no setting, yet its use is
// listed, which matters where a conversion option does not apply. An abbreviation such as --fr
// works if it fits a single option.
TEST(CommandLineTest, OptionsAreReadAsGnuToolsReadThem) {
  const struct {
    Words words;
    std::string parsed;
  } cases[] = {
      {{"a.csv", "b.dat"}, "files a.csv b.dat"},
      {{"--in-numbers", "mercator", "--out-numbers=mercator", "--separator=/", "--in-encoding",
        "utf8", "--out-encoding", "utf-8", "a", "b"},
       "files a b; in-numbers mercator; out-numbers mercator; separator /; in-encoding utf-8; "
       "out-encoding utf-8; conversion options --out-numbers --out-encoding"},
      {{"--region", "germany", "a", "b"}, "files a b; region germany"},
      {{"--in-encoding=cp1252", "--out-encoding", "windows-1252", "a", "b"},
       "files a b; conversion options --out-encoding"},
      // Options may follow the files; short ones may be clustered and carry their value.
      {{"a.csv", "-q", "b.dat"}, "files a.csv b.dat; quiet"},
      {{"a.csv", "b.dat", "--quiet"}, "files a.csv b.dat; quiet"},
      {{"-qfcsv", "-t", "dat", "a", "b"},
       "files a b; from csv; to dat; quiet; conversion options --to"},
      {{"--fr=gpx", "--out-n", "mercator", "a", "b"},
       "files a b; from gpx; out-numbers mercator; conversion options --out-numbers"},
      // "--" ends the options: what follows is a file, whatever it looks like.
      {{"--", "-q", "--to=csv"}, "files -q --to=csv"},
      {{"a.csv", "--", "--help"}, "files a.csv --help"},
      {{"-", "b.dat"}, "files - b.dat"},
      // A repeated option: the last value holds, and each use counts as given.
      {{"-t", "csv", "--to", "asc", "--output-dir", "x", "--output-dir=y", "a"},
       "files a; to asc; output-dir y; conversion options --to --to --output-dir --output-dir"},
      {{"--region", "germany", "--region", "all", "-q", "-q", "a", "b"}, "files a b; quiet"},
      {{"--map", "a.png", "--map=b.svg", "--map-size", "1x1", "--map-size", "2x2", "a"},
       "files a; map b.svg; map-size 2x2"},
      {{"--view", "--view", "a"}, "files a; view; conversion options --view --view"},
      {{"--summary", "json", "-q", "a", "b"}, "files a b; quiet; summary json"},
      {{"--summary=json", "--summary", "text", "a", "b"}, "files a b"},
      {{"--bad-records", "skip", "a", "b"},
       "files a b; bad-records skip; conversion options --bad-records"},
      {{"--bad-records=stop", "a", "b"},
       "files a b; bad-records stop; conversion options --bad-records"},
      // --map-size is taken as given here; the plan reads it.
      {{"--map", "m.png", "--map-size", "16384x1", "a"}, "files a; map m.png; map-size 16384x1"},
      // --help and --version answer unless a wrong option comes first.
      {{"--help"}, "help"},
      {{"-h", "--bogus", "a"}, "help"},
      {{"a", "b", "c", "--version"}, "version"},
      {{"-f", "foo", "--help"}, "usage error: unknown kind 'foo': use " + KindNames()},
      {{"--bogus", "--version"}, "usage error: unknown option '--bogus'"},
  };
  // Each row needs at least one word, since front() of an empty list is undefined.
  for (const auto& c : cases) EXPECT_EQ(DescribeParse(c.words), c.parsed) << c.words.front();
}

// The order of the words decides which error is told: "-f foo --bogus" names foo and never reaches
// --bogus. A good value does not excuse a later bad one, as in "-t csv -t nope". An abbreviation
// that fits two options is reported as unknown, in the form typed.
TEST(CommandLineTest, TheFirstWrongOptionIsTold) {
  // Spelled out here instead of taken from the table of kinds, so the wording users see is pinned
  // down. A new kind has to be added by hand, here and, if it can be written, in the list below.
  const std::string kinds = "dat, csv, asc, gpx, kml, geojson, geojsonseq, table or osm";
  // Lacks osm, which can be read but not written, so --to and --from offer different choices.
  const std::string written_kinds = "dat, csv, asc, gpx, kml, geojson, geojsonseq or table";
  const struct {
    Words words;
    std::string message;
  } cases[] = {
      {{"--bogus", "a", "b"}, "unknown option '--bogus'"},
      {{"--bogus=1", "a", "b"}, "unknown option '--bogus'"},  // named without its value
      {{"-x", "a", "b"}, "unknown option '-x'"},
      {{"-qx", "a", "b"}, "unknown option '-x'"},             // last of a cluster
      {{"--ma", "x", "a"}, "unknown option '--ma'"},          // --map or --map-size
      {{"--quiet=1", "a", "b"}, "unknown option '--quiet'"},  // takes no value
      {{"-f"}, "option '-f' needs a value"},
      {{"a", "b", "--to"}, "option '--to' needs a value"},
      {{"--output-dir"}, "option '--output-dir' needs a value"},
      {{"-f", "foo", "a", "b"}, "unknown kind 'foo': use " + kinds},
      {{"--to=", "a", "b"}, "unknown kind '': use " + written_kinds},
      {{"--to", "osm", "a", "b"}, "osm is read only: use " + written_kinds},
      {{"--from", "kmz", "a", "b"}, "unknown kind 'kmz': use " + kinds},  // an extension, no kind
      {{"-t", "csv", "-t", "nope", "a", "b"}, "unknown kind 'nope': use " + written_kinds},
      {{"-f", "foo", "--bogus"}, "unknown kind 'foo': use " + kinds},
      {{"--in-numbers", "utm", "a", "b"}, "unknown number form 'utm': use longlat or mercator"},
      {{"--out-numbers", "LongLat", "a", "b"},
       "unknown number form 'LongLat': use longlat or mercator"},
      {{"--region", "europe", "a", "b"}, "unknown region 'europe': use all or germany"},
      {{"--separator", ",", "a", "b"}, "unknown separator ',': use ';' or '/'"},
      {{"--separator", ";/", "a", "b"}, "unknown separator ';/': use ';' or '/'"},
      {{"--in-encoding", "latin1", "a", "b"},
       "unknown encoding 'latin1': use windows-1252 or utf-8"},
      {{"--out-encoding", "UTF-8", "a", "b"},
       "unknown encoding 'UTF-8': use windows-1252 or utf-8"},
      {{"--summary", "yaml", "a", "b"}, "unknown summary form 'yaml': use text or json"},
      {{"--kmz-limit", "1e9", "a", "b"}, "unknown KMZ limit '1e9': use a number of bytes above 0"},
      {{"--kmz-limit", "0", "a", "b"}, "unknown KMZ limit '0': use a number of bytes above 0"},
      {{"--bad-records", "drop", "a", "b"},
       "unknown bad record choice 'drop': use write, skip or stop"},
      {{"--in-crs=", "a", "b"},
       "--in-crs needs a coordinate system PROJ knows, such as EPSG:25832"},
      {{"-o"}, "option '-o' needs a value"},
      {{"--delimiter", ":", "a", "b"}, "unknown delimiter ':': use ',', ';', tab or '|'"},
      {{"--columns", "lat", "a", "b"}, "--columns lat: give PART=HEADER, such as lat=GPS_N"},
      {{"--columns", "lat=N,=E", "a", "b"}, "--columns =E: give PART=HEADER, such as lat=GPS_N"},
      {{"--columns", "breite=N,phone=P", "a", "b"},
       "--columns: unknown part 'phone': use name, description, lat, lon, coordinates, street, "
       "housenumber, postcode, city, header, text7, text9, x2 or y2"},
      {{"--select", "x/shop", "a", "b"},
       "bad selection 'x/shop': unknown object type 'x': use n, w, r or a before '/'"},
      {{"--select", "shop", "--select", "amenity=", "a", "b"},
       "bad selection 'amenity=': an empty value"},
      {{"--areas", "centroid", "a", "b"}, "unknown area choice 'centroid': use point or skip"},
      {{"--name-tags", ",", "a", "b"}, "--name-tags needs a tag"},
  };
  for (const auto& c : cases) {
    // Comparing with a list of one demands that there is exactly one message, not just that the
    // expected one comes first.
    EXPECT_EQ(ParseErrors(c.words), Words{c.message}) << c.words.front();
  }
}

// How many files are right depends on the options: two for a plain conversion, exactly one for
// --view and --map, at least one with --output-dir or --output. Options that contradict each other
// are told even when the number of files would fit. These messages use the long name, so -o
// appears as --output, whereas a missing value is reported with the option as typed.
TEST(CommandLineTest, TheFilesMustBeTheOnesTheOptionsCallFor) {
  const struct {
    Words words;
    std::string message;
  } cases[] = {
      {{}, "missing file: INPUT and OUTPUT are needed"},
      {{"a.csv"}, "missing file: INPUT and OUTPUT are needed"},
      {{"a", "b", "c"}, "too many files: give INPUT and OUTPUT, or --to and --output-dir"},
      {{"--view"}, "--view takes one file: INPUT"},
      {{"--view", "a", "b"}, "--view takes one file: INPUT"},
      {{"--output-dir", "d", "a"}, "--output-dir needs --to KIND: the kind of the outputs"},
      {{"--output-dir", "d", "-t", "csv"}, "missing file: --output-dir needs at least one INPUT"},
      {{"--output-dir", "d", "--view", "-t", "csv", "a"},
       "--view and --output-dir exclude each other"},
      {{"--map-size", "10x10", "a", "b"}, "--map-size needs --map PICTURE"},
      {{"--map-scale", "2", "a", "b"}, "--map-scale needs --map PICTURE"},
      {{"--map", "m.png"}, "--map takes one file: INPUT"},
      {{"--map", "m.png", "a", "b"}, "--map takes one file: INPUT"},
      // The first option of a conversion given is the one named.
      {{"--map", "m.png", "--out-encoding", "utf-8", "--to", "csv", "a"},
       "--out-encoding does not apply to --map, which draws INPUT"},
      {{"--view", "--map", "m.png", "a"}, "--view does not apply to --map, which draws INPUT"},
      {{"--map", "m.png", "--output-dir", "d", "a"},
       "--output-dir does not apply to --map, which draws INPUT"},
      {{"--map", "m.png", "-o", "all.dat", "a"},
       "--output does not apply to --map, which draws INPUT"},
      {{"--map", "m.png", "--in-crs", "EPSG:25832", "a"},
       "--in-crs does not apply to --map: convert with --in-crs first, then draw the result"},
      {{"-o", "all.dat"}, "missing file: --output OUTPUT needs at least one INPUT"},
      {{"--output", "all.dat", "--output-dir", "d", "-t", "csv", "a"},
       "--output and --output-dir exclude each other"},
      {{"--view", "-o", "all.dat", "a"}, "--view and --output exclude each other"},
  };
  for (const auto& c : cases) {
    // Prints the whole list because the first row has no words, where front() would be undefined.
    EXPECT_EQ(ParseErrors(c.words), Words{c.message}) << testing::PrintToString(c.words);
  }
}

// The refusal hangs on the form of the numbers written, in whichever order the two options come
// and with either way of naming the output. Mercator input alone is accepted, because the filter
// sees the coordinates only after they have become degrees. Viewing is accepted as well, since
// nothing is filtered there.
TEST(CommandLineTest, GermanyIsNotFilteredOnMercatorMetres) {
  const std::string refused =
      "--region germany with --out-numbers mercator would drop every POI: the Germany box is in "
      "degrees, and the filter tests the coordinates written; filter in degrees first, then "
      "convert the result to Mercator";
  const struct {
    Words words;
    std::string message;  // empty: accepted
  } cases[] = {
      {{"--region", "germany", "--out-numbers", "mercator", "a.csv", "b.dat"}, refused},
      {{"--out-numbers=mercator", "--region=germany", "-t", "csv", "--output-dir", "d", "a.csv"},
       refused},
      // The filter reads degrees: metres in, degrees out.
      {{"--region", "germany", "--in-numbers", "mercator", "a.csv", "b.dat"}, ""},
      // A view pass does not filter.
      {{"--view", "--region", "germany", "--out-numbers", "mercator", "a.csv"}, ""},
      {{"--region", "all", "--out-numbers", "mercator", "a.csv", "b.dat"}, ""},
  };
  for (const auto& c : cases) {
    // Accepted words give an empty list of errors. A list holding one empty string would be
    // something else and would never match it.
    const Words expected = c.message.empty() ? Words{} : Words{c.message};
    EXPECT_EQ(ParseErrors(c.words), expected) << testing::PrintToString(c.words);
  }
}

// The devices' Mercator has its own option and is no CRS of PROJ's.
TEST(CommandLineTest, ACrsAndTheDevicesMercatorExcludeEachOther) {
  // The common end of both messages; each row puts its own pair of options in front. The pair is
  // named with the CRS first, even where the words give the number form first, as in the second
  // row. Only options for the same side clash, so a CRS for the input goes with Mercator for the
  // output.
  const std::string why =
      " exclude each other: the devices' Mercator (a sphere of radius 6371014 m) is not "
      "EPSG:3857; give one of them";
  const struct {
    Words words;
    std::string message;  // empty: accepted
  } cases[] = {
      {{"--in-crs", "EPSG:3857", "--in-numbers", "mercator", "a.csv", "b.dat"},
       "--in-crs and --in-numbers mercator" + why},
      {{"--out-numbers=mercator", "--out-crs=EPSG:25832", "a.csv", "b.csv"},
       "--out-crs and --out-numbers mercator" + why},
      // One side each: UTM read, the devices' Mercator written.
      {{"--in-crs", "EPSG:25832", "--out-numbers", "mercator", "a.csv", "b.dat"}, ""},
      {{"--in-crs", "EPSG:25832", "--out-crs", "EPSG:31467", "a.csv", "b.csv"}, ""},
  };
  for (const auto& c : cases) {
    const Words expected = c.message.empty() ? Words{} : Words{c.message};
    EXPECT_EQ(ParseErrors(c.words), expected) << testing::PrintToString(c.words);
  }
}

// getopt_long keeps its place between calls; each parse must start afresh,
// even after one that stopped inside a cluster of short options.
TEST(CommandLineTest, EachParseStartsAfresh) {
  // Stops at x with q still unread in the same word. Had the place been kept, the next parse could
  // go on at q or pass over words of its own.
  EXPECT_EQ(ParseErrors({"-xq", "a", "b"}), Words{"unknown option '-x'"});
  // Must show neither a leftover quiet nor a missing file after the broken cluster.
  EXPECT_EQ(DescribeParse({"a.csv", "b.dat"}), "files a.csv b.dat");
  EXPECT_EQ(DescribeParse({"-q", "a.csv", "b.dat"}), "files a.csv b.dat; quiet");
  // The same after a parse that succeeded: quiet from the call before must be gone, and the new
  // file names show that these words were the ones read.
  EXPECT_EQ(DescribeParse({"x.csv", "y.dat"}), "files x.csv y.dat");
}

TEST(CommandLineTest, UsageErrorTextTellsEachMessageThenTheHint) {
  // The outer braces make the error, the inner ones its list of two messages. Each message gets
  // the program's name in front, while the hint comes once, at the end.
  EXPECT_EQ(UsageErrorText({{"one", "two"}}),
            "poiconv: one\npoiconv: two\nTry 'poiconv --help' for more information.\n");
}

TEST(CommandLineTest, HelpListsEveryKindWithTheNamesThatNameIt) {
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("Usage: poiconv [OPTIONS] INPUT OUTPUT\n"));
  // Runs over the table of kinds, so a kind added there fails here until the help has a line for
  // it.
  for (const FileKindInfo& kind : FileKinds()) {
    const std::string line_start = "\n  " + std::string(kind.name);
    // The line break and indent tie the match to the start of a line, and the blank after the name
    // keeps "geojson" from matching the line of "geojsonseq".
    const auto line = help.find(line_start + ' ');
    // Has to stop the test here, because the position is used for arithmetic next.
    ASSERT_NE(line, std::string::npos) << kind.name;
    // The match begins at the line break before the entry, so the text starts one further on. With
    // breaks at 100 and 140 it takes 39 characters from 101. If no break follows, the length
    // becomes huge and substr stops at the end of the help.
    const std::string text = help.substr(line + 1, help.find('\n', line + 1) - line - 1);
    // The blank and the dot before the extension keep the kind's own name, often the same letters,
    // from passing for it.
    EXPECT_NE(text.find(" ." + std::string(ExtensionOf(kind.kind))), std::string::npos) << text;
    // What the kind holds must close the line, so nothing may be added after it in the help.
    EXPECT_TRUE(text.ends_with(kind.holds)) << text;
  }
}

}  // namespace
