// A pass that reads several inputs, of any kinds, into one output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/pass.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

namespace {

// Builds the settings for one merging run and keeps what RunMergingPass fills in: the record last
// read and one TPassCounters for each input the pass came to, in the order of the inputs.
class MergingPassTest : public TempFolderTest {
 protected:
  // Reads the inputs, the first named first, into out.csv.
  TRunSettings Merge(const std::vector<TFurtherInput>& inputs) const {
    // inputs must not be empty: the first goes into InputPath and InputKind, the rest into
    // FurtherInputs, and both front() and begin() + 1 need an element to stand on.
    TRunSettings settings;
    settings.InputPath = inputs.front().Path;
    settings.InputKind = inputs.front().Kind;
    settings.FurtherInputs.assign(inputs.begin() + 1, inputs.end());
    settings.OutputPath = Path("out.csv");
    settings.OutputKind = TFileKind::fkCsv;
    return settings;
  }

  std::vector<std::int64_t> RecordCounts() const {
    std::vector<std::int64_t> counts;
    for (const TPassCounters& counters : counters_) counts.push_back(counters.RecordCount);
    return counts;
  }

  TPoiRecord record_;
  std::vector<TPassCounters> counters_;
};

TEST_F(MergingPassTest, WritesEveryInputInTheOrderGivenAndCountsEachApart) {
  const TFurtherInput csv{Write("a.csv", "A,,1,2,,,,\r\nB,,3,4,,,,\r\n"), TFileKind::fkCsv};
  const TFurtherInput gpx{Write("b.gpx", "<gpx><wpt lat='6' lon='5'><name>C</name></wpt></gpx>"),
                          TFileKind::fkGpx};
  const TFurtherInput asc{Write("c.asc", "7  , 51  , \"D;d\"\r\n\r\n"), TFileKind::fkAsc};
  RecordingHost host(Merge({gpx, csv, asc}));
  // The GPX file is given first, so C comes out ahead of A and B; its lon 5 becomes X and its lat
  // 6 becomes Y. The semicolon in the ASC text "D;d" parts the name from the next field.
  ASSERT_EQ(RunMergingPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("out.csv")),
            "C,,5.00000,6.00000,,,,\r\n"
            "A,,1.00000,2.00000,,,,\r\n"
            "B,,3.00000,4.00000,,,,\r\n"
            "D,d,7.00000,51.00000,,,,\r\n");
  EXPECT_EQ(RecordCounts(), (std::vector<std::int64_t>{1, 2, 1}));
  EXPECT_EQ(counters_[2].NotedCounts, (CountsByWhat{{"empty lines", 1}}));
  // The host is told of running and idle once for the whole run, not once for each input.
  EXPECT_EQ(host.running_states, (std::vector<bool>{true, false}));

  TRunSettings settings = Merge({gpx, csv, asc});
  settings.Region = TRegion::rgGermany;  // drops all but D
  RecordingHost filtered(settings);
  ASSERT_EQ(RunMergingPass(filtered, record_, counters_), PassOutcome::completed);
  // The counters start afresh although counters_ still held the first run's: C is the one dropped
  // from the GPX file, A and B are the two from the CSV file.
  EXPECT_EQ(counters_[0].DeletedCount, 1);
  EXPECT_EQ(counters_[1].DeletedCount, 2);
  EXPECT_EQ(counters_[2].DeletedCount, 0);
}

// One input that cannot be read ends the run as it ends a pass of one: the
// output is not replaced, and the inputs after it are not read.
TEST_F(MergingPassTest, AnInputThatFailsLeavesTheOutputAsItWas) {
  const TFurtherInput good{Write("a.csv", "A,,1,2,,,,\r\n"), TFileKind::fkCsv};
  const TFurtherInput missing{Path("missing.csv"), TFileKind::fkCsv};
  const TFurtherInput wrong{Write("w.csv", "<?xml version=\"1.0\"?>\n<gpx>\n</gpx>\n"),
                            TFileKind::fkCsv};
  const struct {
    std::vector<TFurtherInput> inputs;
    PassOutcome outcome;
    // The failing input is counted too, those after it are not: with good, missing, good the pass
    // gets to 2, so index counted - 1 = 1 is the input that the message has to name.
    std::size_t counted;  // the inputs the pass came to
  } cases[] = {
      {{good, missing, good}, PassOutcome::input_failed, 2},
      {{missing, good}, PassOutcome::input_failed, 1},
      {{good, good, wrong}, PassOutcome::wrong_kind, 3},
  };
  for (const auto& c : cases) {
    // The old content is put back for each case, so that a pass that replaced it would show.
    Write("out.csv", "old");
    RecordingHost host(Merge(c.inputs));
    EXPECT_EQ(RunMergingPass(host, record_, counters_), c.outcome);
    EXPECT_EQ(Read(Path("out.csv")), "old");
    EXPECT_EQ(counters_.size(), c.counted);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].file, c.inputs[c.counted - 1].Path);
    EXPECT_EQ(host.running_states, (std::vector<bool>{true, false}));
  }
}

// Every input, not only the first, is checked against the output before anything is opened.
TEST_F(MergingPassTest, NoInputMayBeTheOutput) {
  const TFurtherInput good{Write("a.csv", "A,,1,2,,,,\r\n"), TFileKind::fkCsv};
  const TFurtherInput output{Write("out.csv", "Z,,9,9,,,,\r\n"), TFileKind::fkCsv};
  RecordingHost host(Merge({good, output}));
  EXPECT_EQ(RunMergingPass(host, record_, counters_), PassOutcome::refused);
  EXPECT_EQ(Read(Path("out.csv")), "Z,,9,9,,,,\r\n");
  // A refusal still leaves one entry for each input, here 2, whereas a failed read leaves none for
  // the inputs after it. The host never hears of running, because the check comes first.
  EXPECT_EQ(counters_.size(), 2u);
  EXPECT_TRUE(host.running_states.empty());

  // The rejects neither.
  TRunSettings settings = Merge({good, {Write("b.csv", "B,,x,2,,,,\r\n"), TFileKind::fkCsv}});
  // The rejects path is the second input itself. Opening it for writing would destroy the line
  // that is read back below.
  settings.RejectsPath = settings.FurtherInputs[0].Path;
  RecordingHost rejects(settings);
  EXPECT_EQ(RunMergingPass(rejects, record_, counters_), PassOutcome::refused);
  EXPECT_EQ(Read(settings.RejectsPath), "B,,x,2,,,,\r\n");
}

TEST_F(MergingPassTest, TheRejectsAndTheWritersNotesNameTheInputTheyCameFrom) {
  const TFurtherInput first{Write("a.csv", "A,,1,2,,,,\r\n"), TFileKind::fkCsv};
  const TFurtherInput second{Write("b.gpx",
                                   "<gpx>\n<wpt lat='2' lon='1'><desc>x, y</desc></wpt>\n"
                                   "<wpt lat='x' lon='2'/>\n</gpx>\n"),
                             TFileKind::fkGpx};
  TRunSettings settings = Merge({first, second});
  settings.BadRecords = BadRecordChoice::skip;
  settings.RejectsPath = Path("bad.txt");
  RecordingHost host(settings);
  ASSERT_EQ(RunMergingPass(host, record_, counters_), PassOutcome::completed);
  EXPECT_EQ(Read(Path("bad.txt")),
            "line 3: a point without valid coordinates is skipped: lat \"x\" is no number\n");
  EXPECT_EQ(counters_[0].RejectedCount, 0);
  EXPECT_EQ(counters_[1].RejectedCount, 1);
  EXPECT_EQ(counters_[1].NotedCounts, (CountsByWhat{{"texts CSV cannot carry", 1}}));
  // One message is the writer's note and one the bad point; both belong to the second input, as do
  // their counts.
  ASSERT_EQ(host.messages.size(), 2u);
  for (const PassMessage& message : host.messages) EXPECT_EQ(message.file, second.Path);
}

}  // namespace
