#include "cli/plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/file_kinds.h"
#include "parse_words.h"

namespace {

using Words = std::vector<std::string>;

std::variant<Plan, UsageError> PlanOf(const Words& words) {
  const ParsedCommandLine parsed = Parse(words);
  EXPECT_TRUE(std::holds_alternative<CommandLine>(parsed)) << testing::PrintToString(words);
  return PlanPasses(std::get<CommandLine>(parsed));
}

// "in.csv csv -> out.dat dat", one such part per pass, or the messages of the usage error.
std::string DescribePlan(const Words& words) {
  const auto planned = PlanOf(words);
  if (const auto* error = std::get_if<UsageError>(&planned)) {
    std::string text = "usage error:";
    for (const std::string& message : error->messages) text += "\n" + message;
    return text;
  }
  std::string text;
  for (const TRunSettings& pass : std::get<Plan>(planned).passes) {
    if (!text.empty()) text += " | ";
    text += pass.InputPath + " " + std::string(KindInfo(pass.InputKind).name);
    for (const TFurtherInput& input : pass.FurtherInputs) {
      text += " + " + input.Path + " " + std::string(KindInfo(input.Kind).name);
    }
    if (pass.Mode == TRunMode::rmConvert && !pass.OutputPath.empty()) {
      text += " -> " + pass.OutputPath + " " + std::string(KindInfo(pass.OutputKind).name);
    }
  }
  return text;
}

TEST(PlanTest, NamesGiveKindsUnlessAnOptionNamesThem) {
  const struct {
    Words words;
    std::string plan;
  } cases[] = {
      {{"a.csv", "b.DAT"}, "a.csv csv -> b.DAT dat"},
      {{"a.csv", "outASC"}, "a.csv csv -> outASC asc"},  // the last three characters
      {{"a.kmz", "b.geojsonl"}, "a.kmz kml -> b.geojsonl geojsonseq"},
      {{"-f", "gpx", "-t", "kml", "a.txt", "b.txt"}, "a.txt gpx -> b.txt kml"},
      // --areas point reads the polygons of GeoJSON and KML (KMZ too).
      {{"--areas", "point", "a.geojson", "b.dat"}, "a.geojson geojson -> b.dat dat"},
      {{"--areas", "point", "a.kmz", "b.dat"}, "a.kmz kml -> b.dat dat"},
      {{"--view", "a.json"}, "a.json geojson"},
      {{"--map", "m.png", "a.kml"}, "a.kml kml"},
      // Mercator metres do not apply where nothing is written.
      {{"--view", "--out-numbers", "mercator", "a.kml"}, "a.kml kml"},
      {{"--out-numbers", "mercator", "a.kml", "b.csv"}, "a.kml kml -> b.csv csv"},
      // --output-dir: each input's name with the --to kind's extension, in DIR.
      {{"-f", "dat", "-t", "csv", "--output-dir", "out", "x/a.dat", "b", "c.tar.gz", "y/.hidden"},
       "x/a.dat dat -> out/a.csv csv | b dat -> out/b.csv csv | c.tar.gz dat -> out/c.tar.csv csv"
       " | y/.hidden dat -> out/.hidden.csv csv"},
      {{"-t", "gpx", "--output-dir", "out/", "a.csv", "b.asc"},
       "a.csv csv -> out/a.gpx gpx | b.asc asc -> out/b.gpx gpx"},
      // - is standard input or output, of the kind the option names; ./- is a file.
      {{"-f", "csv", "-t", "dat", "-", "-"}, "- csv -> - dat"},
      {{"--from", "gpx", "-", "out.csv"}, "- gpx -> out.csv csv"},
      {{"--view", "-f", "dat", "-"}, "- dat"},
      {{"-f", "csv", "./-", "b.dat"}, "./- csv -> b.dat dat"},
      // -o: one pass, each input of its own kind, in the order given.
      {{"-o", "all.dat", "b.gpx", "a.csv", "c.KMZ", "outDAT"},
       "b.gpx gpx + a.csv csv + c.KMZ kml + outDAT dat -> all.dat dat"},
      {{"--output=all.csv", "a.asc"}, "a.asc asc -> all.csv csv"},
      {{"-f", "csv", "-t", "kml", "-o", "-", "-", "x.txt"}, "- csv + x.txt csv -> - kml"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribePlan(c.words), c.plan) << c.words.back();
}

// The table's options: where they apply, and the tab a .tsv is written with.
TEST(PlanTest, TableOptions) {
  const auto pass = [](const Words& words) {
    return std::get<Plan>(PlanOf(words)).passes.at(0).Table;
  };
  EXPECT_EQ(pass({"-f", "table", "a.csv", "b.tsv"}).output_delimiter, '\t');
  EXPECT_EQ(pass({"-f", "table", "a.csv", "b.TSV"}).output_delimiter, '\t');
  EXPECT_EQ(pass({"-t", "table", "a.dat", "b.txt"}).output_delimiter, ',');
  const TableChoices german = pass({"--delimiter", ";", "--bom", "a.dat", "b.tsv"});
  EXPECT_EQ(german.output_delimiter, ';');
  EXPECT_EQ(german.input_delimiter, ';');
  EXPECT_TRUE(german.byte_order_mark);
  const TableChoices columns =
      pass({"--columns", "lat=N,lon=E", "--in-encoding=cp1252", "a.tsv", "b.dat"});
  EXPECT_EQ(columns.columns,
            (std::vector<std::pair<std::string, std::string>>{{"lat", "N"}, {"lon", "E"}}));
  EXPECT_EQ(columns.input_encoding, TextEncoding::windows1252);
  EXPECT_EQ(TableChoices{}.input_encoding, TextEncoding::utf8);  // a spreadsheet's default
  const struct {
    Words words;
    std::string plan;
  } refused[] = {
      {{"--columns", "lat=N", "a.csv", "b.tsv"},
       "usage error:\n--columns applies to a table INPUT"},
      {{"--delimiter", "tab", "a.csv", "b.dat"},
       "usage error:\n--delimiter applies to a table INPUT or OUTPUT"},
      {{"--bom", "a.tsv", "b.csv"}, "usage error:\n--bom applies to a table OUTPUT"},
  };
  for (const auto& c : refused) EXPECT_EQ(DescribePlan(c.words), c.plan) << c.words.front();
}

TEST(PlanTest, EveryWrongNameIsToldInTheOrderGiven) {
  const std::string kinds = "dat, csv, asc, gpx, kml, geojson, geojsonseq, table or osm";
  const std::string written_kinds = "dat, csv, asc, gpx, kml, geojson, geojsonseq or table";
  const std::string bad_input = "falscher Inputfilename ";
  const std::string no_kind = ": the name names no kind; use ";
  const struct {
    Words words;
    std::string errors;
  } cases[] = {
      {{"a.txt", "b.foo"},
       "usage error:\n" + bad_input + "a.txt" + no_kind + "--from " + kinds +
           "\nfalscher Outputfilename b.foo" + no_kind + "--to " + written_kinds},
      {{"a.txt", "b.kmz"},
       "usage error:\n" + bad_input + "a.txt" + no_kind + "--from " + kinds +
           "\nb.kmz: this kind is read only; write .kml instead"},
      {{"-t", "csv", "--output-dir", "d", "x.foo", "a.csv", "y.bar"},
       "usage error:\n" + bad_input + "x.foo" + no_kind + "--from " + kinds + "\n" + bad_input +
           "y.bar" + no_kind + "--from " + kinds},
      {{"--", "-q", "b.dat"}, "usage error:\n" + bad_input + "-q" + no_kind + "--from " + kinds},
      {{"--map", "m.png", "a.foo"},
       "usage error:\n" + bad_input + "a.foo" + no_kind + "--from " + kinds},
      // Mercator metres in a kind that holds degrees: told once, after the names before it.
      {{"--in-numbers", "mercator", "a.gpx", "b.csv"},
       "usage error:\n--in-numbers mercator: gpx holds WGS 84 degrees, never Mercator metres"},
      {{"--out-numbers", "mercator", "a.csv", "b.geojson"},
       "usage error:\n--out-numbers mercator: geojson holds WGS 84 degrees, never Mercator metres"},
      {{"--in-numbers", "mercator", "--view", "a.kml"},
       "usage error:\n--in-numbers mercator: kml holds WGS 84 degrees, never Mercator metres"},
      {{"--in-numbers", "mercator", "-t", "dat", "--output-dir", "d", "x.foo", "a.gpx", "y.bar"},
       "usage error:\n" + bad_input + "x.foo" + no_kind + "--from " + kinds +
           "\n--in-numbers mercator: gpx holds WGS 84 degrees, never Mercator metres"},
      // Not checked while the name's kind is unknown.
      {{"--in-numbers", "mercator", "a.gpx", "b.foo"},
       "usage error:\nfalscher Outputfilename b.foo" + no_kind + "--to " + written_kinds},
      {{"-t", "dat", "--output-dir", "d", "x/a.csv", "b.gpx", "y/a.gpx"},
       "usage error:\ntwo inputs would both be written to d/a.dat"},
      // An output over another pass's input, which may be read at that moment; over its
      // own input the pass refuses.
      {{"-t", "csv", "--output-dir", ".", "x/a.dat", "./A.CSV"},
       "usage error:\n./a.csv would replace the input ./A.CSV"},
      {{"-", "b.dat"},
       "usage error:\n- names standard input, which has no name to tell its kind: use --from KIND"},
      {{"a.csv", "-"},
       "usage error:\n- names standard output, which has no name to tell its kind: use --to KIND"},
      {{"-f", "csv", "-t", "dat", "--output-dir", "d", "a.csv", "-"},
       "usage error:\n--output-dir names each output after its INPUT, and - has no name"},
      {{"-o", "all.dat", "a.csv", "b.foo", "c.gpx", "d.bar"},
       "usage error:\n" + bad_input + "b.foo" + no_kind + "--from " + kinds + "\n" + bad_input +
           "d.bar" + no_kind + "--from " + kinds},
      {{"-f", "csv", "-o", "all.dat", "-", "a.csv", "-"},
       "usage error:\n- names standard input twice: it can be read once"},
      // A CRS for a kind that holds degrees, whichever input it is.
      {{"--in-crs", "EPSG:25832", "-o", "all.dat", "a.csv", "b.gpx"},
       "usage error:\n--in-crs: gpx holds WGS 84 degrees, in no other coordinate system"},
      {{"--in-crs", "EPSG:25832", "a.geojson", "b.csv"},
       "usage error:\n--in-crs: geojson holds WGS 84 degrees, in no other coordinate system"},
      {{"--out-crs", "EPSG:25832", "a.csv", "b.kml"},
       "usage error:\n--out-crs: kml holds WGS 84 degrees, in no other coordinate system"},
      // Told before anything runs, in PROJ's words.
      {{"--out-crs", "EPSG:99999", "a.csv", "b.csv"},
       "usage error:\n--out-crs EPSG:99999: crs not found"},
      // OSM is read, never written, and its options change nothing for another kind.
      {{"a.osm.pbf", "b.osm"},
       "usage error:\nb.osm: osm is read only; name an output of another kind"},
      {{"--select", "shop", "a.csv", "b.dat"},
       "usage error:\n--select applies to OpenStreetMap input, not to a.csv"},
      {{"--node-index", "i", "-t", "csv", "--output-dir", "d", "a.osm", "b.gpx"},
       "usage error:\n--node-index applies to OpenStreetMap input, not to b.gpx"},
      // --areas point reads GeoJSON and KML polygons; the other kinds hold no areas.
      {{"--areas", "point", "a.gpx", "b.dat"},
       "usage error:\n--areas point reads the areas of OpenStreetMap, GeoJSON and KML input; "
       "a.gpx holds none"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribePlan(c.words), c.errors) << c.words.back();
}

TEST(PlanTest, MapPictureKindAndSize) {
  const struct {
    std::string picture;
    std::string size;  // empty: not given
    int width;         // 0: refused
    int height;
  } cases[] = {
      {"m.png", "", 1600, 1000},
      {"m.SVG", "16384x1", 16384, 1},  // each side up to 16384, as the message says
      {"m.pdf", "1x16384", 1, 16384},
      {"m.png", "320X200", 320, 200},
      {"m.png", "00007x00009", 7, 9},
      {"m.png", "16385x1", 0, 0},
      {"m.png", "1x16385", 0, 0},
      {"m.png", "0x10", 0, 0},
      {"m.png", "99999x10", 0, 0},
      {"m.png", "123456x1", 0, 0},  // more digits than a side may have
      {"m.png", "1600", 0, 0},
      {"m.png", "1600x", 0, 0},
      {"m.png", "x1000", 0, 0},
      {"m.png", "10x-5", 0, 0},
      {"m.png", "10x10x10", 0, 0},
      {"m.png", " 10x10", 0, 0},
      // Paper: points for a document, whose default is A4 across; 150 pixels an inch for a PNG.
      {"m.pdf", "", 842, 595},
      {"m.svg", "A4", 595, 842},
      {"m.pdf", "a3-Landscape", 1191, 842},
      {"m.png", "A4", 1240, 1754},
      {"m.png", "A4-", 0, 0},
      {"m.png", "A6", 0, 0},
  };
  for (const auto& c : cases) {
    Words words = {"--map", c.picture, "a.csv"};
    if (!c.size.empty()) words.insert(words.end(), {"--map-size", c.size});
    const auto planned = PlanOf(words);
    if (c.width == 0) {
      EXPECT_EQ(std::get<UsageError>(planned).messages,
                Words{"--map-size " + c.size +
                      ": give WIDTHxHEIGHT in pixels, each 1 to 16384, or a paper: A5 to A0 or "
                      "letter, -landscape for across"});
      continue;
    }
    const MapPicture& picture = std::get<Plan>(planned).map.value();
    EXPECT_EQ(picture.path, c.picture);
    EXPECT_EQ(std::pair(picture.width, picture.height), std::pair(c.width, c.height)) << c.size;
  }
  // --map-scale sizes the lettering; a PNG on paper is drawn at 150 pixels an inch besides.
  const struct {
    Words words;
    double scale;  // 0: refused
  } scales[] = {
      {{"--map", "m.png", "a.csv"}, 1},
      {{"--map", "m.png", "--map-scale", "2", "a.csv"}, 2},
      {{"--map", "m.pdf", "--map-scale", "1.5", "--map-size", "A3", "a.csv"}, 1.5},
      {{"--map", "m.png", "--map-scale", "2", "--map-size", "A4", "a.csv"}, 2 * 150.0 / 72},
      {{"--map", "m.png", "--map-scale", "0", "a.csv"}, 0},
      {{"--map", "m.png", "--map-scale", "17", "a.csv"}, 0},
      {{"--map", "m.png", "--map-scale", "2x", "a.csv"}, 0},
  };
  for (const auto& c : scales) {
    const auto planned = PlanOf(c.words);
    if (c.scale == 0) {
      EXPECT_EQ(std::get<UsageError>(planned).messages.at(0).substr(0, 12), "--map-scale ");
      continue;
    }
    EXPECT_DOUBLE_EQ(std::get<Plan>(planned).map.value().scale, c.scale);
  }
  EXPECT_EQ(std::get<UsageError>(PlanOf({"--map", "m.gif", "a.csv"})).messages,
            Words{"--map m.gif: the name names no picture kind; use .png, .svg or .pdf"});
  // A wrong input name is told first.
  EXPECT_EQ(std::get<UsageError>(PlanOf({"--map", "m.gif", "--map-size", "0", "a.foo"}))
                .messages.at(0)
                .substr(0, 22),
            "falscher Inputfilename");
}

}  // namespace
