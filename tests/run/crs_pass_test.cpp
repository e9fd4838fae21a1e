// Passes with --in-crs and --out-crs: the record holds degrees between
// reading and writing, and a point PROJ cannot transform is a bad record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/pass.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

class CrsPassTest : public TempFolderTest {
 protected:
  TRunSettings Convert(const std::string& input, const std::string& output) const {
    TRunSettings settings;
    settings.InputPath = input;
    settings.InputKind = TFileKind::fkCsv;
    settings.OutputPath = output;
    settings.OutputKind = TFileKind::fkCsv;
    return settings;
  }

  TPoiRecord record_;
  TPassCounters counters_;
};

// UTM zone 32N as cs2cs gives it for Berlin and Paris.
const std::string kUtmCities =
    "Berlin,Mitte,798809.345,5828000.804,10117,Berlin,Unter den Linden,1\r\n"
    "Paris,Eiffel,8304.094,5433426.188,75007,Paris,Champ de Mars,5\r\n";

TEST_F(CrsPassTest, ReadsInTheInputsCrsFiltersInDegreesWritesInTheOutputs) {
  TRunSettings settings = Convert(Write("utm.csv", kUtmCities), Path("deg.csv"));
  settings.InputCrs = "EPSG:25832";
  RecordingHost host(settings);
  ASSERT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("deg.csv")),
            "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n"
            "Paris,Eiffel,2.29448,48.85837,75007,Paris,Champ de Mars,5\r\n");

  // Gauss-Krüger out, to the millimetre (cs2cs: 3799001.1076, 5829896.0956
  // for the degrees of the UTM line); the Germany box still sees degrees.
  settings.OutputCrs = "EPSG:31467";
  settings.OutputPath = Path("gk.csv");
  settings.Region = TRegion::rgGermany;
  RecordingHost again(settings);
  ASSERT_EQ(RunPass(again, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(counters_.DeletedCount, 1);  // Paris
  EXPECT_EQ(Read(Path("gk.csv")),
            "Berlin,Mitte,3799001.108,5829896.096,10117,Berlin,Unter den Linden,1\r\n");
  EXPECT_TRUE(again.messages.empty());
}

TEST_F(CrsPassTest, APointProjCannotTransformIsABadRecordNeverWritten) {
  const std::string input =
      Write("in.csv", "A,,13.4,52.5,,,,\r\nFar,,13.4,95,,,,\r\nB,,7.1,50.7,,,,\r\n");
  const struct {
    BadRecordChoice choice;
    PassOutcome outcome;
    std::int64_t rejected;
    std::int64_t skipped;
  } cases[] = {
      {BadRecordChoice::write, PassOutcome::completed, 0, 1},
      {BadRecordChoice::skip, PassOutcome::completed, 1, 0},
      {BadRecordChoice::stop, PassOutcome::bad_record, 1, 0},
  };
  for (const auto& c : cases) {
    Write("out.csv", "old");
    TRunSettings settings = Convert(input, Path("out.csv"));
    settings.OutputCrs = "EPSG:25832";
    settings.BadRecords = c.choice;
    settings.RejectsPath = Path("bad.csv");
    RecordingHost host(settings);
    EXPECT_EQ(RunPass(host, record_, counters_), c.outcome);
    const std::string written = Read(Path("out.csv"));
    if (c.outcome == PassOutcome::completed) {
      EXPECT_EQ(written.find("Far"), std::string::npos) << written;
      EXPECT_NE(written.find("B,,"), std::string::npos) << written;
    } else {
      EXPECT_EQ(written, "old");
    }
    EXPECT_EQ(counters_.RejectedCount, c.rejected);
    const CountsByWhat skipped = counters_.SkippedCounts;
    EXPECT_EQ(skipped.empty() ? 0 : skipped[0].second, c.skipped);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].file, input);
    EXPECT_EQ(host.messages[0].line, 2);
    EXPECT_TRUE(host.messages[0].text.starts_with(
        "the coordinates cannot be transformed from WGS 84 degrees to EPSG:25832 ("))
        << host.messages[0].text;
    EXPECT_EQ(Read(Path("bad.csv")), "Far,,13.4,95,,,,\r\n");  // to be mended and read again
  }
}

// A coordinate that did not parse is no coordinate of the input's CRS: it
// is not transformed into a made-up place.
TEST_F(CrsPassTest, AnUnparsedCoordinateIsLeftAsTheBadRecordItIs) {
  TRunSettings settings = Convert(Write("in.csv", "A,,x,5828000,,,,\r\n"), Path("out.csv"));
  settings.InputCrs = "EPSG:25832";
  RecordingHost host(settings);
  ASSERT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("out.csv")), "A,,0.00000,5828000.00000,,,,\r\n");
  EXPECT_EQ(host.messages.size(), 1u);  // the coordinate's own message only
}

TEST_F(CrsPassTest, AnUnknownCrsRefusesThePassBeforeAnythingIsOpened) {
  TRunSettings settings = Convert(Write("in.csv", kUtmCities), Path("out.csv"));
  settings.InputCrs = "EPSG:99999";
  RecordingHost host(settings);
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::refused);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "EPSG:99999: crs not found");
  EXPECT_EQ(Read(Path("out.csv")), "");
}

}  // namespace
