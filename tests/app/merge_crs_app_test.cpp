// -o and --in-crs/--out-crs end to end: the built program, its summary lines
// and exit statuses, and the libraries it loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "poiconv_run.h"

namespace {

using MergeCrsTest = PoiconvRunTest;

// The coordinates have exactly the five decimals the CSV output writes, so this row comes back
// byte for byte and can serve as its own expected output.
const std::string kBerlin = "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n";
const std::string kKoelnGpx =
    "<gpx><wpt lat='50.94' lon='6.95'><name>Koeln</name><desc>Dom</desc></wpt></gpx>";

TEST_F(MergeCrsTest, OutputTakesEveryInputInOrderWithALinePerInput) {
  Write("a.csv", kBerlin);
  Write("b.gpx", kKoelnGpx);
  // The GPX file is named first although it sorts last, which shows that the output follows the
  // command line. Each input's kind comes from its own name.
  const ProgramResult result = Run({"-o", "all.csv", "b.gpx", "a.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "b.gpx -> all.csv: records 1, deleted 0\n"
            "a.csv -> all.csv: records 1, deleted 0\n"
            "total: files 2, records 2, deleted 0\n");
  EXPECT_EQ(Read(Path("all.csv")), "Koeln,Dom,6.95000,50.94000,,,,\r\n" + kBerlin);

  // The same file named twice counts as two inputs, giving files 2 and records 2.
  const ProgramResult json = Run({"--summary", "json", "-o", "all.csv", "a.csv", "a.csv"});
  EXPECT_NE(json.err.find(R"("total":{"files":2,"failed":0,"records":2,)"), std::string::npos)
      << json.err;
}

TEST_F(MergeCrsTest, AMissingInputEndsTheRunAndLeavesTheOutputAlone) {
  Write("a.csv", kBerlin);
  Write("all.csv", "old");
  // The first input has already been converted when the second fails, hence records 1 in the
  // total, while the third is not read at all. One bad input therefore discards the whole merge,
  // and all.csv keeps its old bytes.
  const ProgramResult result = Run({"-o", "all.csv", "a.csv", "missing.csv", "a.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("poiconv: missing.csv: "), std::string::npos) << result.err;
  EXPECT_TRUE(result.err.ends_with("missing.csv -> all.csv: failed\n"
                                   "a.csv -> all.csv: not read\n"
                                   "total: files 3, failed 1, not read 1, records 1, deleted 0\n"
                                   "run failed: all.csv is not written\n"))
      << result.err;
  EXPECT_EQ(Read(Path("all.csv")), "old");
}

TEST_F(MergeCrsTest, CoordinateSystemsRoundTripAndUnknownOnesAreUsageErrors) {
  Write("a.csv", kBerlin);
  // Berlin lies east of UTM zone 32, hence the large easting of 798809. Metres are written with
  // three decimals, far finer than the fifth decimal of a degree, which is about a metre, so the
  // way back restores kBerlin exactly.
  ASSERT_EQ(Run({"-q", "--out-crs", "EPSG:25832", "a.csv", "utm.csv"}).exit_status, 0);
  EXPECT_EQ(Read(Path("utm.csv")),
            "Berlin,Mitte,798809.345,5828000.804,10117,Berlin,Unter den Linden,1\r\n");
  ASSERT_EQ(Run({"-q", "--in-crs", "EPSG:25832", "utm.csv", "back.csv"}).exit_status, 0);
  EXPECT_EQ(Read(Path("back.csv")), kBerlin);

  const ProgramResult unknown = Run({"--in-crs", "EPSG:99999", "utm.csv", "x.csv"});
  EXPECT_EQ(unknown.exit_status, 2);
  EXPECT_TRUE(unknown.err.starts_with("poiconv: --in-crs EPSG:99999: crs not found\n"))
      << unknown.err;
}

// libproj loads sqlite, curl and libtiff: a run that asks for no coordinate
// system never loads it.
TEST_F(MergeCrsTest, OnlyARunWithACoordinateSystemLoadsProj) {
  Write("a.csv", kBerlin);
  const auto loads_proj = [this](std::vector<std::string> arguments) {
    ProgramCall call = Call(std::move(arguments));
    // With LD_DEBUG=files the glibc loader reports each library it loads on standard error, which
    // is where the name is searched.
    call.environment = {{"LD_DEBUG", "files"}};
    return RunProgram(call).err.find("libproj.so") != std::string::npos;
  };
  EXPECT_FALSE(loads_proj({"-q", "a.csv", "b.dat"}));
  EXPECT_FALSE(loads_proj({"--version"}));
  // This call also checks the probe itself: if the loader reported nothing, the two expectations
  // above would hold for no reason.
  EXPECT_TRUE(loads_proj({"-q", "--out-crs", "EPSG:25832", "a.csv", "c.csv"}));
}

}  // namespace
