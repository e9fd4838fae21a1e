// Tables through whole passes: a table and its device CSV twin give the same
// DAT bytes, every field survives table -> DAT -> table, bad rows follow
// --bad-records and --rejects, and a spreadsheet's .csv read as a device CSV
// gets a hint.
#include <gtest/gtest.h>

#include <string>

#include "run/pass.h"
#include "support/files.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

// Runs whole conversions on small files in a temporary folder and checks the outcome, the bytes
// written, the reject count and the messages. A test writes its input, calls Convert, which packs
// its arguments into settings and runs one pass on them, and then reads the output back. The host
// and counters are members so that they can still be looked at after Convert returns, and they
// then tell of the latest conversion. Chained conversions hand data on through files, the output
// path of one being the input path of the next.
class TablePassTest : public TempFolderTest {
 protected:
  PassOutcome Convert(const std::string& input, TFileKind input_kind, const std::string& output,
                      TFileKind output_kind, BadRecordChoice bad = BadRecordChoice::write,
                      const std::string& rejects = {}) {
    TRunSettings settings;
    settings.InputPath = input;
    settings.InputKind = input_kind;
    settings.OutputPath = output;
    settings.OutputKind = output_kind;
    settings.BadRecords = bad;
    settings.RejectsPath = rejects;
    // A new host for each conversion, so messages[0] is the first message of this pass and not of
    // an earlier one.
    host_ = std::make_unique<RecordingHost>(settings);
    return RunPass(*host_, record_, counters_);
  }

  std::unique_ptr<RecordingHost> host_;
  TPoiRecord record_;
  TPassCounters counters_;
};

// The e of "Straße" is spelled \x65 because a hex escape takes in every hex digit that follows; a
// plain e would join \x9F.
TEST_F(TablePassTest, ATableAndItsDeviceCsvTwinGiveTheSameDatBytes) {
  // A German spreadsheet's export: other column order, ';', decimal commas,
  // UTF-8 with a BOM, a column the record has no place for.
  const std::string table =
      Write("export.csv",
            "\xEF\xBB\xBFOrt;PLZ;Stra\xC3\x9F\x65;Nr;Bezeichnung;Bemerkung;L\xC3\xA4nge;Breite;"
            "Telefon\r\n"
            "Berlin;10117;Pariser Platz;1;Brandenburger Tor;Mitte;13,377704;52,516275;030\r\n"
            "M\xC3\xBCnchen;80331;Marienplatz;8;\"Rathaus; Glockenspiel\";;11,57549;48,137154;\r\n"
            "Grainau;82475;;;Zugspitze;h\xC3\xB6\x63hster Berg;10,985365;47,421066;\r\n");
  // The twin holds the same three places in single-byte text, longitude ahead of latitude, with
  // decimal points: 13,377704 above is 13.377704 here.
  const std::string twin =
      Write("twin.csv",
            "Brandenburger Tor,Mitte,13.377704,52.516275,10117,Berlin,Pariser Platz,1\r\n"
            "Rathaus; Glockenspiel,,11.57549,48.137154,80331,M\xFC\x6E\x63hen,Marienplatz,8\r\n"
            "Zugspitze,h\xF6\x63hster Berg,10.985365,47.421066,82475,Grainau,,\r\n");
  ASSERT_EQ(Convert(table, TFileKind::fkTable, Path("table.dat"), TFileKind::fkDat),
            PassOutcome::completed);
  ASSERT_EQ(Convert(twin, TFileKind::fkCsv, Path("twin.dat"), TFileKind::fkDat),
            PassOutcome::completed);
  EXPECT_TRUE(SameBytes(Read(Path("twin.dat")), Read(Path("table.dat"))));
}

TEST_F(TablePassTest, EveryFieldSurvivesTableToDatToTable) {
  // Every text non-empty: DAT writes an empty text as one blank.
  const std::string table = Write(
      "all.tsv",
      "name\tdescription\tlat\tlon\tstreet\thousenumber\tpostcode\tcity\theader\ttext7\ttext9\tx2\t"
      "y2\r\n"
      "\"Caf\xC3\xA9 "
      "\"\"Post\"\"\"\t\"two\r\nlines\"\t52.52001\t13.40495\tHauptstra\xC3\x9F\x65\t1a\t"
      "10117\tBerlin\tVarno POI\tseven\tnine\t1490566.5\t6894699.25\r\n"
      "Dom\tKathedrale\t50.941357000000004\t6.958281\tDomkloster\t4\t50667\tK\xC3\xB6ln\tDynamic "
      "POI\t7\t9\t\t\r\n");
  ASSERT_EQ(Convert(table, TFileKind::fkTable, Path("all.dat"), TFileKind::fkDat),
            PassOutcome::completed);
  ASSERT_EQ(Convert(Path("all.dat"), TFileKind::fkDat, Path("back.tsv"), TFileKind::fkTable),
            PassOutcome::completed);
  // The pass writes commas unless told otherwise; the planner picks tabs for .tsv.
  std::string expected = Read(table);
  // Swapping each tab for a comma gives the expected bytes only while no field holds a tab or
  // comma of its own.
  for (char& c : expected) c = c == '\t' ? ',' : c;
  EXPECT_TRUE(SameBytes(expected, Read(Path("back.tsv"))));
}

TEST_F(TablePassTest, BadRowsAreSkippedOrKeptAsTheRunSays) {
  const std::string input =
      Write("in.csv", "name,lat,lon\r\nA,1,2\r\nB,north,4\r\nC,5\r\nD,7,8\r\n");
  const struct {
    BadRecordChoice choice;
    PassOutcome outcome;
    // Skipping rejects B and C, so 2; stopping ends at B, so 1. The 1 after a 2 also needs each
    // pass to count afresh, as counters_ is shared.
    std::int64_t rejected;
  } cases[] = {
      // Written as no record: a POI at 0,0 would be made up.
      {BadRecordChoice::write, PassOutcome::completed, 0},
      {BadRecordChoice::skip, PassOutcome::completed, 2},
      {BadRecordChoice::stop, PassOutcome::bad_record, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(input, TFileKind::fkTable, Path("out.csv"), TFileKind::fkCsv, c.choice,
                      Path("rejects.txt")),
              c.outcome);
    EXPECT_EQ(counters_.RejectedCount, c.rejected);
    ASSERT_GE(host_->messages.size(), 1u);
    EXPECT_EQ(host_->messages[0].line, 3);
    EXPECT_EQ(host_->messages[0].text,
              "a point without valid coordinates is skipped: lat \"north\" is no coordinate");
    if (c.outcome == PassOutcome::completed) {
      // Longitude comes first in the device CSV: A with lat 1 and lon 2 becomes 2.00000,1.00000.
      EXPECT_EQ(Read(Path("out.csv")), "A,,2.00000,1.00000,,,,\r\nD,,8.00000,7.00000,,,,\r\n");
    }
  }
  // Read after the loop, so this is the stop pass's file: B alone, with no lines left from the
  // skip pass before it.
  EXPECT_EQ(Read(Path("rejects.txt")),
            "line 3: a point without valid coordinates is skipped: lat \"north\" is no "
            "coordinate\n");
}

TEST_F(TablePassTest, ASpreadsheetsCsvReadAsDeviceCsvGetsAHint) {
  const std::string input = Write("sheet.csv", "Name;Breite;L\xE4nge\r\nTor;52,5;13,4\r\n");
  EXPECT_EQ(Convert(input, TFileKind::fkCsv, Path("out.dat"), TFileKind::fkDat),
            PassOutcome::completed);
  // Ends the test here when there is no message, since messages[0] on an empty list would be
  // undefined.
  ASSERT_FALSE(host_->messages.empty());
  EXPECT_EQ(host_->messages[0].line, 1);
  EXPECT_EQ(host_->messages[0].text,
            "the first line looks like a table's header: --from table may be meant");
}

TEST_F(TablePassTest, ATableWithoutCoordinateColumnsIsRefusedAtLineOne) {
  const std::string input = Write("in.csv", "Name;Ort\r\nTor;Berlin\r\n");
  // Puts known bytes at the output path, so that finding them afterwards proves the refused pass
  // left the file alone.
  Write("out.dat", "old");
  EXPECT_EQ(Convert(input, TFileKind::fkTable, Path("out.dat"), TFileKind::fkDat),
            PassOutcome::input_failed);
  ASSERT_FALSE(host_->messages.empty());
  EXPECT_EQ(host_->messages.back().line, 1);
  EXPECT_EQ(host_->messages.back().file, input);
  EXPECT_EQ(Read(Path("out.dat")), "old");
}

}  // namespace
