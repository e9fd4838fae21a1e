// The filters end to end: usage errors before anything runs, AND, the
// summary's counts, Mercator files, and an output the filters emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "poiconv_run.h"

namespace {

using FiltersTest = PoiconvRunTest;

// Zugspitze and List on Sylt in Germany, Basel in Switzerland, twice the
// Rathaus of Berlin 20 m apart, spelt two ways.
const std::string kPlaces =
    "Zugspitze,Gipfel,10.98528,47.42111,,,,\r\n"
    "List,Sylt,8.43330,55.01670,,,,\r\n"
    "Basel,,7.58860,47.55960,,,,\r\n"
    "Rotes Rathaus,,13.40880,52.51860,,,,\r\n"
    "ROTES  RATHAUS,,13.40880,52.51878,,,,\r\n";

// Each call is complete except for one option value, and each must end with status 2 and leave no
// out.dat. Only the start of the message is compared, so the reason after a file name such as
// missing.poly stays open.
TEST_F(FiltersTest, TellsWrongValuesBeforeAnythingRuns) {
  Write("in.csv", kPlaces);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--country", "Germny"}, "poiconv: unknown country 'Germny': did you mean Germany (DE)?\n"},
      {{"--bbox", "5,47,15"}, "poiconv: --bbox 5,47,15: give W,S,E,N in degrees"},
      {{"--near", "13.4,52.5,12miles"}, "poiconv: --near 13.4,52.5,12miles: the distance"},
      {{"--dedupe", "0"}, "poiconv: --dedupe 0: the distance"},
      {{"--within", "missing.poly"}, "poiconv: --within missing.poly: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"in.csv", "out.dat"});
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exit_status, 2) << c.arguments[0];
    EXPECT_TRUE(result.err.starts_with(c.error)) << result.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.dat")));
  }
  // The fourth line holds the x where a number belongs, so the message has to name bad.poly:4, the
  // line within the area file and not within in.csv.
  Write("bad.poly", "bad\n1\n 1 2\n 3 x\nEND\nEND\n");
  const ProgramResult bad = Run({"--within", "bad.poly", "in.csv", "out.dat"});
  EXPECT_EQ(bad.exit_status, 2);
  EXPECT_TRUE(bad.err.starts_with("poiconv: --within bad.poly:4: not a point")) << bad.err;
  EXPECT_EQ(Run({"--view", "--country", "DE", "in.csv"}).exit_status, 2);
}

// Of the five places --country de drops Basel. The two Rathaus rows differ by 0.00018 degrees of
// latitude, about 20 m and so under the 50, and their names match despite capitals and a double
// space: the first row stays, and deleted 2 is the sum 1 + 1.
TEST_F(FiltersTest, CombinesAndCountsInTheSummary) {
  Write("in.csv", kPlaces);
  const ProgramResult result = Run({"--country", "de", "--dedupe", "50", "in.csv", "out.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err, "records 5, deleted 2, deleted by --country 1, duplicates 1\n");
  EXPECT_EQ(Read(Path("out.csv")),
            "Zugspitze,Gipfel,10.98528,47.42111,,,,\r\n"
            "List,Sylt,8.43330,55.01670,,,,\r\n"
            "Rotes Rathaus,,13.40880,52.51860,,,,\r\n");
  // Both Rathaus rows lie about 2 km from 13.4,52.5 and stay, as this call has no --dedupe; the
  // other three places are the 3 deleted.
  const ProgramResult json =
      Run({"--summary", "json", "--near", "13.4,52.5,5km", "in.csv", "near.csv"});
  EXPECT_NE(json.err.find("\"deleted\":3,"), std::string::npos) << json.err;
  EXPECT_NE(json.err.find("\"noted\":{\"deleted by --near\":3}"), std::string::npos) << json.err;
}

TEST_F(FiltersTest, TestsMercatorFilesInDegreesAndKeepsTheirNumbers) {
  Write("in.csv", kPlaces);
  ASSERT_EQ(Run({"-q", "--out-numbers", "mercator", "in.csv", "metres.csv"}).exit_status, 0);
  // The box is in degrees while the rows hold metres. Zugspitze at 10.985, List and Basel lie west
  // of 11, both Rathaus rows at 13.4 do not; compared as metres, no row would fit.
  const ProgramResult result = Run({"--in-numbers", "mercator", "--out-numbers", "mercator",
                                    "--bbox", "5,47,11,56", "metres.csv", "kept.csv"});
  EXPECT_EQ(result.err, "records 5, deleted 2, deleted by --bbox 2\n");
  const std::string metres = Read(Path("metres.csv"));
  // The dropped rows are the last two, so the expected output is metres.csv up to the first
  // "Rotes", byte for byte: a trip through degrees must not shift a digit.
  EXPECT_EQ(Read(Path("kept.csv")), metres.substr(0, metres.find("Rotes")));
}

TEST_F(FiltersTest, TellsWhenTheFiltersDropEveryPoi) {
  Write("in.csv", kPlaces);
  // Basel and List have longitudes inside the box, but their latitudes of 47 and 55 put them out.
  // An empty result still exits 0, and the value's leading minus must not be taken for an option.
  const ProgramResult result = Run({"--bbox", "-10,-10,10,10", "in.csv", "out.dat"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: in.csv: the filters dropped every POI: the output holds none\n"
            "records 5, deleted 5, deleted by --bbox 5\n");
}

TEST_F(FiltersTest, ReadsAreasFromAFile) {
  Write("in.csv", kPlaces);
  // The Alps' northern edge, with the Zugspitze cut out.
  Write("alps.geojson",
        R"({"type": "Polygon", "coordinates": [[[7, 47], [14, 47], [14, 48], [7, 48], [7, 47]],
            [[10.5, 47.3], [11.5, 47.3], [11.5, 47.6], [10.5, 47.6], [10.5, 47.3]]]})");
  // Basel lies in the outer ring and outside the hole. The Zugspitze at 10.985,47.421 falls into
  // the hole from 10.5 to 11.5 and 47.3 to 47.6, and the other three lie north of 48.
  EXPECT_EQ(Run({"--within", "alps.geojson", "in.csv", "out.csv"}).err,
            "records 5, deleted 4, deleted by --within 4\n");
  EXPECT_EQ(Read(Path("out.csv")), "Basel,,7.58860,47.55960,,,,\r\n");
}

}  // namespace
