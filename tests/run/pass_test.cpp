/*
 * Runs RunPass over small files in a temporary folder and compares the outcome, the bytes written,
 * the counters and what the host was told. A test builds its settings with Convert, hands them to
 * a RecordingHost and reads the host's records after the pass. The fixture's record_ and counters_
 * are handed in again on repeated runs, so the later runs also show that counting starts anew.
 * Some tests change host.settings between passes, or from on_wait while a pass is waiting, and the
 * pass is expected to see the change.
 */
#include "run/pass.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "formats/device/dat_format.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class PassTest : public TempFolderTest {
 protected:
  // What is not set here keeps the defaults of TRunSettings. The tests rely on them: convert
  // rather than view, no region filter, and bad records written.
  TRunSettings Convert(const std::string& input, TFileKind input_kind, const std::string& output,
                       TFileKind output_kind) const {
    TRunSettings settings;
    settings.InputPath = input;
    settings.InputKind = input_kind;
    settings.OutputPath = output;
    settings.OutputKind = output_kind;
    return settings;
  }

  TPoiRecord record_;
  TPassCounters counters_;
};

const std::string kThreeCities =
    "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n"
    "Paris,Eiffel,2.294481,48.858370,75007,Paris,Champ de Mars,5\r\n"
    "Bonn,Markt,7.098207,50.737430,53111,Bonn,Markt,1\r\n";

TEST_F(PassTest, ConvertsEveryLineCountsAndEndsProgressAtFull) {
  RecordingHost host(
      Convert(Write("in.csv", kThreeCities), TFileKind::fkCsv, Path("out.csv"), TFileKind::fkCsv));
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("out.csv")),
            "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n"
            "Paris,Eiffel,2.29448,48.85837,75007,Paris,Champ de Mars,5\r\n"
            "Bonn,Markt,7.09821,50.73743,53111,Bonn,Markt,1\r\n");
  EXPECT_EQ(counters_.RecordCount, 3);
  EXPECT_EQ(host.shown_counts, (std::vector<std::int64_t>{1, 2, 3}));
  // Progress begins at 0, goes up by 2 for each record and ends at 100 whatever the number of
  // records: three records give 2, 4, 6 and then the jump to 100.
  EXPECT_EQ(host.progress, (std::vector<int>{0, 2, 4, 6, 100}));
  EXPECT_EQ(host.running_states, (std::vector<bool>{true, false}));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(record_.Name, "Bonn");  // the last record stays on show
}

TEST_F(PassTest, ProgressStartsOverEveryFiftyRecords) {
  std::string lines;
  for (int i = 0; i < 51; ++i) lines += "P,R,1,2,,,,\r\n";
  RecordingHost host(
      Convert(Write("in.csv", lines), TFileKind::fkCsv, Path("out.dat"), TFileKind::fkDat));
  RunPass(host, record_, counters_);
  // One entry for the start, 51 for the records and one for the end make 53, so index n holds the
  // progress after n records: 49 * 2 = 98 at index 49.
  ASSERT_EQ(host.progress.size(), 53u);
  EXPECT_EQ(host.progress[49], 98);
  EXPECT_EQ(host.progress[50], 0);  // 100 after the fiftieth record starts over
  EXPECT_EQ(host.progress[51], 2);
  EXPECT_EQ(host.progress.back(), 100);
}

// Nothing is made up: an empty input, empty lines and comment lines at the
// end make no record; empty lines are counted.
TEST_F(PassTest, EmptyInputsAndEmptyLinesMakeNoRecord) {
  // In the last case the comment and the line "short" count neither as a record nor as an empty
  // line. The lone \x1A likewise makes neither, though the file is not empty.
  const struct {
    TFileKind kind;
    std::string input;
    std::int64_t records;
    std::int64_t empty_lines;
  } cases[] = {
      {TFileKind::fkCsv, "", 0, 0},
      {TFileKind::fkDat, "", 0, 0},
      {TFileKind::fkAsc, "", 0, 0},
      {TFileKind::fkCsv, "\x1A", 0, 0},
      {TFileKind::fkCsv, "\r\n\r\n", 0, 2},
      {TFileKind::fkCsv, "A,B,1,2,,,,\r\n\r\nC,D,3,4,,,,\r\n\r\n", 2, 2},
      {TFileKind::fkCsv, "A,B,1,2,,,,\n\nC,D,3,4,,,,\n", 2, 1},  // lines ended by LF alone
      {TFileKind::fkAsc, "; only a comment\r\n", 0, 0},
      {TFileKind::fkAsc, "1.5,2.5,\"A;B\"\r\n; a comment\r\n\r\nshort\r\n", 1, 1},
  };
  for (const auto& c : cases) {
    RecordingHost host(Convert(Write("in", c.input), c.kind, Path("out"), c.kind));
    EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
    EXPECT_EQ(counters_.RecordCount, c.records) << c.input;
    // NotedCounts pairs a text with its count and need not have an entry for empty lines; a
    // missing entry is taken as 0.
    const auto empty_lines =
        std::find_if(counters_.NotedCounts.begin(), counters_.NotedCounts.end(),
                     [](const auto& counted) { return counted.first == "empty lines"; });
    EXPECT_EQ(empty_lines == counters_.NotedCounts.end() ? 0 : empty_lines->second, c.empty_lines)
        << c.input;
    if (c.records == 0) {
      EXPECT_EQ(Read(Path("out")), "") << c.input;
    }
  }
}

// A Y that does not parse is told like an X; either way the record is bad.
TEST_F(PassTest, CoordinateMessageNamesFileAndLineAndPassGoesOn) {
  const std::string input = Write("in.csv", "A,B,1,2,,,,\r\nC,D,x,4,,,,\r\nE,F,5,y,,,,\r\n");
  RecordingHost host(Convert(input, TFileKind::fkCsv, Path("out.csv"), TFileKind::fkCsv));
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0].text, "Fehler in Kordinate im Datensatz :\r\nC,D,x,4,,,,");
  EXPECT_EQ(host.messages[0].file, input);
  EXPECT_EQ(host.messages[0].line, 2);
  EXPECT_EQ(host.messages[1].text, "Fehler in Kordinate im Datensatz :\r\nE,F,5,y,,,,");
  EXPECT_EQ(host.messages[1].line, 3);
  // With the default choice a bad record is still written, with 0 for the coordinate that did not
  // parse and the other one kept: "x,4" becomes 0.00000,4.00000. As nothing is left out,
  // RejectedCount stays 0.
  EXPECT_EQ(Read(Path("out.csv")),
            "A,B,1.00000,2.00000,,,,\r\nC,D,0.00000,4.00000,,,,\r\nE,F,5.00000,0.00000,,,,\r\n");
  EXPECT_EQ(counters_.RejectedCount, 0);
}

// Bad records are written as read, left out, or end the pass, as the run says.
TEST_F(PassTest, BadRecordsAreWrittenSkippedOrStopThePass) {
  const std::string input = Write("in.csv", "A,B,1,2,,,,\r\nC,D,x,4,,,,\r\nE,F,5,6,,,,\r\n");
  const struct {
    BadRecordChoice choice;
    PassOutcome outcome;
    const char* output;  // nullptr: the old output stays
    std::int64_t rejected;
  } cases[] = {
      {BadRecordChoice::write, PassOutcome::completed,
       "A,B,1.00000,2.00000,,,,\r\nC,D,0.00000,4.00000,,,,\r\nE,F,5.00000,6.00000,,,,\r\n", 0},
      {BadRecordChoice::skip, PassOutcome::completed,
       "A,B,1.00000,2.00000,,,,\r\nE,F,5.00000,6.00000,,,,\r\n", 1},
      {BadRecordChoice::stop, PassOutcome::bad_record, nullptr, 1},
  };
  for (const auto& c : cases) {
    // The output is reset for each case. Otherwise the stop case would find the file written by
    // the skip case and could not show that the old output stays.
    Write("out.csv", "old");
    TRunSettings settings = Convert(input, TFileKind::fkCsv, Path("out.csv"), TFileKind::fkCsv);
    settings.BadRecords = c.choice;
    RecordingHost host(settings);
    EXPECT_EQ(RunPass(host, record_, counters_), c.outcome);
    EXPECT_EQ(Read(Path("out.csv")), c.output ? c.output : "old");
    EXPECT_EQ(counters_.RejectedCount, c.rejected);
    EXPECT_EQ(host.messages.front().line, 2);  // told whatever the choice
  }
}

// A DAT coordinate that is not a number would reach a device as 0: the record
// is bad, told, and left out when the run says so.
TEST_F(PassTest, ADatCoordinateThatIsNotANumberIsABadRecord) {
  // The file is made with the DAT writer itself, because it takes the doubles as they are, NaN and
  // infinity included. The inner block ends the ByteWriter's life before bytes is used.
  TPoiRecord record;
  record.Name = "N";
  record.X = std::numeric_limits<double>::quiet_NaN();
  record.Y = -std::numeric_limits<double>::infinity();
  std::string bytes;
  {
    ByteWriter output(&bytes);
    WriteDatRecord(output, record);
  }
  const std::string input = Write("in.dat", bytes);
  for (const BadRecordChoice choice : {BadRecordChoice::write, BadRecordChoice::skip}) {
    TRunSettings settings = Convert(input, TFileKind::fkDat, Path("out.dat"), TFileKind::fkDat);
    settings.BadRecords = choice;
    RecordingHost host(settings);
    EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
    // Both coordinates are told, X first, but the record is rejected once: two messages go with a
    // RejectedCount of 1.
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "record 1, from byte 0: X is not a number");
    EXPECT_EQ(host.messages[1].text, "record 1, from byte 0: Y is infinite");
    // When bad records are written, the output must equal the input byte for byte, so NaN and
    // minus infinity pass through unchanged. When they are skipped, the pass still completes, with
    // an empty output.
    EXPECT_EQ(Read(Path("out.dat")), choice == BadRecordChoice::write ? bytes : "");
    EXPECT_EQ(counters_.RejectedCount, choice == BadRecordChoice::skip ? 1 : 0);
  }
}

// A DAT record cut short by the end of the file is told and never written.
TEST_F(PassTest, ACutDatRecordIsToldAndNeverWritten) {
  TPoiRecord whole;
  whole.Name = "whole";
  std::string bytes;
  {
    ByteWriter output(&bytes);
    WriteDatRecord(output, whole);
    WriteDatRecord(output, whole);
  }
  // Both records are equal, so half the bytes is the size of one and the test need not know the
  // layout. Taking 5 bytes off the end cuts only the second record, which starts at byte
  // record_size and keeps record_size - 5 bytes.
  const std::size_t record_size = bytes.size() / 2;
  bytes.resize(bytes.size() - 5);
  RecordingHost host(
      Convert(Write("in.dat", bytes), TFileKind::fkDat, Path("out.csv"), TFileKind::fkCsv));
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("out.csv")), "whole, ,0.00000,0.00000, , , , \r\n");
  EXPECT_EQ(counters_.RecordCount, 1);
  // The cut record counts as rejected although the default choice is to write bad records: that
  // choice does not reach a record that is not whole. RecordCount leaves it out too.
  EXPECT_EQ(counters_.RejectedCount, 1);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].text, "record 2, from byte " + std::to_string(record_size) +
                                       ", is cut short by the end of the file after " +
                                       std::to_string(record_size - 5) + " bytes: not written");
}

TEST_F(PassTest, RefusesTheSameFileBeforeOpeningAnything) {
  const std::string input = Write("Cities.csv", kThreeCities);
  fs::create_symlink(input, Path("link.csv"));
  fs::create_hard_link(input, Path("hard.csv"));
  const std::string relative = fs::relative(input).string();
  // Four ways to name the input: in other letter case, through a symbolic link, through a hard
  // link and by a path relative to the working directory. The first is refused even where the file
  // system would take it for a different file.
  for (const std::string& output :
       {Path("CITIES.CSV"), Path("link.csv"), Path("hard.csv"), relative}) {
    RecordingHost host(Convert(input, TFileKind::fkCsv, output, TFileKind::fkCsv));
    EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::refused) << output;
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Eingabefile darf nicht gleich Ausgabefile sein");
    EXPECT_TRUE(host.running_states.empty());  // the window never left idle
  }
  EXPECT_EQ(Read(input), kThreeCities);
}

TEST_F(PassTest, ViewModeMayNameTheInputAsOutput) {
  TRunSettings settings =
      Convert(Write("in.csv", kThreeCities), TFileKind::fkCsv, Path("IN.CSV"), TFileKind::fkCsv);
  // A view pass writes no output, so the name that would be refused when converting does no harm.
  // The last check needs a file system that tells in.csv from IN.CSV.
  settings.Mode = TRunMode::rmView;
  RecordingHost host(settings);
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(host.waits, 3);
  EXPECT_FALSE(fs::exists(Path("IN.CSV")));
}

TEST_F(PassTest, StopEndsAViewPassAfterCountingTheShownRecord) {
  TRunSettings settings =
      Convert(Write("in.csv", kThreeCities), TFileKind::fkCsv, "", TFileKind::fkDat);
  settings.Mode = TRunMode::rmView;
  RecordingHost host(settings);
  std::vector<std::int64_t> counts_while_waiting;
  // Stands in for the user, who asks to stop while the second record is on show. The host has
  // already counted the current wait when this runs, so waits is 2 at Paris.
  host.on_wait = [&](TPassCounters& counters) {
    counts_while_waiting.push_back(counters.RecordCount);
    if (host.waits == 2) counters.StopRequested = true;
  };
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  // The wait comes before the record is counted: 0 while Berlin is shown, 1 while Paris is. The
  // stop lets Paris be counted, giving 2, and Bonn is never shown.
  EXPECT_EQ(counts_while_waiting, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(counters_.RecordCount, 2);
  EXPECT_EQ(host.shown_names, (std::vector<std::string>{"Berlin", "Paris"}));
  EXPECT_FALSE(counters_.NextRequested);
}

TEST_F(PassTest, FailuresToOpenAreReportedAndReturnTheWindowToIdle) {
  const std::string input = Write("in.csv", kThreeCities);
  struct Case {
    std::string input;
    std::string output;
    PassOutcome outcome;
    std::string message_start;
  };
  // The message literals are split after \xF6 because a hex escape takes in every hex digit that
  // follows, and the two letters f of "ffnet" are such digits. The texts end at the opening
  // bracket, so what stands inside it is not compared.
  const Case cases[] = {
      {Path("missing.csv"), Path("out.dat"), PassOutcome::input_failed,
       "Eingabefile kann nicht ge\xF6"
       "ffnet werden ("},
      {folder_.Path().string(), Path("out.dat"), PassOutcome::input_failed,
       "Eingabefile kann nicht ge\xF6"
       "ffnet werden ("},
      {input, Path("no/such/folder/out.dat"), PassOutcome::output_failed,
       "Ausgabefile kann nicht angelegt werden ("},
  };
  for (const Case& c : cases) {
    RecordingHost host(Convert(c.input, TFileKind::fkCsv, c.output, TFileKind::fkDat));
    EXPECT_EQ(RunPass(host, record_, counters_), c.outcome) << c.input;
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].text.starts_with(c.message_start)) << host.messages[0].text;
    EXPECT_TRUE(host.messages[0].show_file);
    // Unlike a refusal, a failure to open comes after the host was told of running, so the pass
    // must also report idle and bring the progress to its end.
    EXPECT_EQ(host.running_states, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.progress.back(), 100);
  }
  EXPECT_FALSE(fs::exists(Path("out.dat")));  // no phantom record was written
}

TEST_F(PassTest, GermanyFilterDropsAndCounts) {
  TRunSettings settings =
      Convert(Write("in.csv", kThreeCities), TFileKind::fkCsv, Path("out.csv"), TFileKind::fkCsv);
  settings.Region = TRegion::rgGermany;
  RecordingHost host(settings);
  RunPass(host, record_, counters_);
  EXPECT_EQ(counters_.DeletedCount, 1);  // Paris
  EXPECT_EQ(Read(Path("out.csv")),
            "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n"
            "Bonn,Markt,7.09821,50.73743,53111,Bonn,Markt,1\r\n");

  // Metres compared with the degree box: everything away from (0, 0) goes.
  host.settings.OutputNumbers = TNumberForm::nfMercator;
  RunPass(host, record_, counters_);
  // Dropped records are counted in RecordCount as well, so the two are equal when all three are
  // dropped. The filter sees the coordinates in the output's number form, which is why Berlin and
  // Bonn go as well.
  EXPECT_EQ(counters_.DeletedCount, counters_.RecordCount);
  EXPECT_EQ(Read(Path("out.csv")), "");

  // A view pass does not consult the filter: nothing is dropped, Paris is shown.
  host.settings.OutputNumbers = TNumberForm::nfLongLat;
  host.settings.Mode = TRunMode::rmView;
  RunPass(host, record_, counters_);
  EXPECT_EQ(counters_.DeletedCount, 0);
  EXPECT_EQ(host.shown_names.back(), "Bonn");
  // The same host served all three passes, so 3 waits also show that the two converting passes did
  // not wait.
  EXPECT_EQ(host.waits, 3);
}

TEST_F(PassTest, NumberFormsChangedMidPassApplyFromTheNextRecordKindsDoNot) {
  TRunSettings settings =
      Convert(Write("in.csv", kThreeCities), TFileKind::fkCsv, Path("out.csv"), TFileKind::fkCsv);
  settings.Mode = TRunMode::rmView;
  RecordingHost host(settings);
  // This first runs when Berlin has already been read, so the new number form can only reach Paris
  // and Bonn. The new kind must have no effect, as the file is already open as CSV.
  host.on_wait = [&](TPassCounters&) {
    host.settings.InputNumbers = TNumberForm::nfMercator;
    host.settings.InputKind = TFileKind::fkDat;
  };
  RunPass(host, record_, counters_);
  EXPECT_EQ(counters_.RecordCount, 3);
  EXPECT_EQ(host.shown_names.back(), "Bonn");                            // still read as CSV
  // Bonn's 7.098207 taken as metres gives about 0.0000638 degrees; had the change not reached it,
  // X would still be 7.098207.
  EXPECT_NEAR(record_.X, 7.098207 * 180 / 20015130.77831772298, 1e-12);  // read as metres
}

TEST_F(PassTest, CoordinatesWithoutAResultAreWrittenAsComputed) {
  // DAT doubles: X is NaN, Y = 91 degrees, whose Mercator northing is NaN.
  TPoiRecord source;
  source.X = std::numeric_limits<double>::quiet_NaN();
  // Mercator's northing takes the logarithm of tan(45 + 91 / 2) = tan(90.5 degrees). That is
  // negative past the pole, so there is no real result.
  source.Y = 91;
  std::string bytes;
  {
    ByteWriter writer(&bytes);
    WriteDatRecord(writer, source);
  }
  TRunSettings settings =
      Convert(Write("in.dat", bytes), TFileKind::fkDat, Path("out.csv"), TFileKind::fkCsv);
  settings.OutputNumbers = TNumberForm::nfMercator;
  RecordingHost host(settings);
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("out.csv")), " , ,NAN,NAN, , , , \r\n");

  host.settings.Region = TRegion::rgGermany;
  RunPass(host, record_, counters_);
  // NaN fails every comparison, so the point lies inside no bounds and the filter drops it instead
  // of writing it.
  EXPECT_EQ(counters_.DeletedCount, 1);
}

// The window's pass and the console's alike: a file of another kind is refused
// before anything is read or written.
TEST_F(PassTest, AnInputOfAnotherKindIsRefusedBeforeAnythingIsWritten) {
  const std::string gpx = Write("in.csv", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"></gpx>\n");
  Write("out.dat", "old");
  for (const TRunMode mode : {TRunMode::rmConvert, TRunMode::rmView}) {
    TRunSettings settings = Convert(gpx, TFileKind::fkCsv, Path("out.dat"), TFileKind::fkDat);
    settings.Mode = mode;
    RecordingHost host(settings);
    EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::wrong_kind);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "the content looks like GPX, not CSV: --from gpx reads it");
    EXPECT_EQ(host.messages[0].file, gpx);
    EXPECT_TRUE(host.messages[0].show_file);
    // No record reaches the host in either mode, so the content is checked before the first one is
    // shown.
    EXPECT_TRUE(host.shown_names.empty());
    EXPECT_EQ(host.running_states, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.progress.back(), 100);
  }
  EXPECT_EQ(Read(Path("out.dat")), "old");
  // Only the two files made by the test are in the folder: the refused passes left nothing of
  // their own beside the old output.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"in.csv", "out.dat"}));
}

}  // namespace

// A writer's note names the input and the line of the record it concerns,
// never the output, which is not yet in its place.
TEST_F(PassTest, AWritersNoteNamesTheInputAndTheRecordsLine) {
  // The second record holds metres where degrees are expected, and that is what the GPX writer
  // remarks on. The first draws no note, so there is exactly one message.
  const std::string input = Write("in.csv", "A,B,1,2,,,,\r\nC,D,1490566,6887001,,,,\r\n");
  RecordingHost host(Convert(input, TFileKind::fkCsv, Path("out.gpx"), TFileKind::fkGpx));
  EXPECT_EQ(RunPass(host, record_, counters_), PassOutcome::completed);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].file, input);
  EXPECT_EQ(host.messages[0].line, 2);
  EXPECT_TRUE(host.messages[0].text.starts_with("record 2: the coordinates 1490566, 6887001"))
      << host.messages[0].text;
}

// A waypoint without a usable point is never made up at 0,0: it is told and
// skipped, left out as rejected, or ends the pass; the rejects say where and why.
TEST_F(PassTest, AnExchangePointWithoutCoordinatesIsABadRecord) {
  const std::string input = Write("in.gpx",
                                  "<gpx>\n<wpt lat='1' lon='2'/>\n<wpt lat='x' lon='2'/>\n"
                                  "<wpt lat='3' lon='4'/>\n</gpx>\n");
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
  // There is no point to write, so the write choice leaves the waypoint out too, but counts it
  // under SkippedCounts and not as rejected. Skip and stop count it as rejected.
  for (const auto& c : cases) {
    Write("out.csv", "old");
    TRunSettings settings = Convert(input, TFileKind::fkGpx, Path("out.csv"), TFileKind::fkCsv);
    settings.BadRecords = c.choice;
    settings.RejectsPath = Path("bad.txt");
    RecordingHost host(settings);
    EXPECT_EQ(RunPass(host, record_, counters_), c.outcome);
    // X is the longitude and comes first in CSV, so lat 1, lon 2 is written as 2.00000,1.00000.
    EXPECT_EQ(Read(Path("out.csv")), c.outcome == PassOutcome::completed
                                         ? ",,2.00000,1.00000,,,,\r\n,,4.00000,3.00000,,,,\r\n"
                                         : "old");
    EXPECT_EQ(counters_.RejectedCount, c.rejected);
    const std::int64_t skipped =
        counters_.SkippedCounts.empty() ? 0 : counters_.SkippedCounts[0].second;
    EXPECT_EQ(skipped, c.skipped);
    // The rejects are the same for every choice, even when the pass stops and the output keeps its
    // old content.
    EXPECT_EQ(Read(Path("bad.txt")),
              "line 3: a point without valid coordinates is skipped: lat \"x\" is no number\n");
  }
}
