// The closing summary: one text line, or one JSON object for scripts, both
// made from the table of counters.
#include "cli/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets only the counters given; the others keep their defaults, which is why the JSON tests expect
// "rejected":0 and an empty "noted".
TPassCounters Counters(std::int64_t records, std::int64_t deleted, std::int64_t replaced,
                       std::vector<std::pair<std::string, std::int64_t>> skipped = {}) {
  TPassCounters counters;
  counters.RecordCount = records;
  counters.DeletedCount = deleted;
  counters.ReplacedCount = replaced;
  counters.SkippedCounts = std::move(skipped);
  return counters;
}

// Records and deleted are told even at 0, while replaced characters appear only when there are
// some. Skipped kinds follow in the order they were stored.
TEST(SummaryTest, TextLineTellsCountersThatAreNotZeroAndWhatWasSkipped) {
  EXPECT_EQ(SummaryLine(Counters(0, 0, 0)), "records 0, deleted 0");
  EXPECT_EQ(SummaryLine(Counters(5, 2, 3, {{"track", 2}, {"route", 1}})),
            "records 5, deleted 2, replaced characters 3, skipped track 2, skipped route 1");
}

// Skipped kinds are merged by name, not by position: track is second in the later call, yet its 1
// joins the earlier 2. A new name goes to the end, so track stays ahead of route.
TEST(SummaryTest, TotalsAddEveryCounterAndMergeWhatWasSkipped) {
  TPassCounters total;
  AddCounters(total, Counters(2, 1, 0, {{"track", 2}}));
  AddCounters(total, Counters(3, 0, 4, {{"route", 1}, {"track", 1}}));
  EXPECT_EQ(SummaryLine(total),
            "records 5, deleted 1, replaced characters 4, skipped track 3, skipped route 1");
}

// Unlike the text line, the JSON keeps counters that are 0, so a script can rely on the keys being
// there. The exit status is an argument of its own and isn't derived from the outcome.
TEST(SummaryTest, JsonOfOnePassHasEveryCounterTheOutcomeAndTheExitStatus) {
  PassSummary pass{"in.csv", "out.dat", "output", PassOutcome::completed,
                   Counters(2, 1, 0, {{"track", 2}})};
  EXPECT_EQ(
      PassSummaryJson(pass, 0),
      R"({"input":"in.csv","output":"out.dat","outcome":"completed","records":2,)"
      R"("deleted":1,"replaced_characters":0,"skipped":{"track":2},"rejected":0,"noted":{},"exit_status":0})");
  // A view pass writes nothing; names are UTF-8 when they are, else Windows-1252.
  PassSummary view{"K\xF6ln \"alt\".csv", "", "output", PassOutcome::wrong_kind, {}};
  // With an empty output path the "output" key is left out altogether, not written as an empty
  // string. Quotes inside the input name are escaped.
  EXPECT_EQ(PassSummaryJson(view, 2),
            "{\"input\":\"K\xC3\xB6ln \\\"alt\\\".csv\",\"outcome\":\"wrong_kind\",\"records\":0,"
            "\"deleted\":0,\"replaced_characters\":0,\"skipped\":{},\"rejected\":0,\"noted\":{},"
            "\"exit_status\":2}");
}

// The total adds up completed passes only: b.csv keeps its 7 records in its own entry, but the
// total says 2, not 9. It still counts among the files.
TEST(SummaryTest, JsonOfManyPassesCountsTheFailedApart) {
  const std::vector<PassSummary> passes = {
      {"a.csv", "o/a.dat", "output", PassOutcome::completed, Counters(2, 0, 1)},
      {"b.csv", "o/b.dat", "output", PassOutcome::input_failed, Counters(7, 0, 0)},
  };
  EXPECT_EQ(
      BatchSummaryJson(passes, 1),
      R"({"files":[{"input":"a.csv","output":"o/a.dat","outcome":"completed","records":2,)"
      R"("deleted":0,"replaced_characters":1,"skipped":{},"rejected":0,"noted":{}},{"input":"b.csv","output":"o/b.dat",)"
      R"("outcome":"input_failed","records":7,"deleted":0,"replaced_characters":0,"skipped":{},"rejected":0,"noted":{}}],)"
      R"("total":{"files":2,"failed":1,"records":2,"deleted":0,"replaced_characters":1,)"
      R"("skipped":{},"rejected":0,"noted":{}},"exit_status":1})");
}

// The number of records read before the failure is told with the right singular or plural, and
// left out when it is 0.
TEST(SummaryTest, AFailedRunSaysSoInItsLastLine) {
  const PassSummary read_three{"in.csv", "out.dat", "output", PassOutcome::input_failed,
                               Counters(3, 1, 0)};
  const PassSummary read_one{"in.csv", "out.dat", "output", PassOutcome::output_failed,
                             Counters(1, 0, 0)};
  const PassSummary read_none{"in.csv", "out.dat", "output", PassOutcome::refused, {}};
  EXPECT_EQ(ClosingLine(read_three, 1, SummaryForm::text, false), "run failed after 3 records\n");
  EXPECT_EQ(ClosingLine(read_one, 1, SummaryForm::text, false), "run failed after 1 record\n");
  EXPECT_EQ(ClosingLine(read_none, 1, SummaryForm::text, false), "run failed\n");
  // With the last argument true, the text form gives nothing at all, whereas the JSON form below
  // still gives its object.
  EXPECT_EQ(ClosingLine(read_none, 1, SummaryForm::text, true), "");
  // A pass that completed fails the run when its listing cannot be written.
  PassSummary listed{"in.csv", "", "output", PassOutcome::completed, Counters(2, 0, 0)};
  // The same completed pass is closed in two ways, so the exit status decides the wording here,
  // not the outcome.
  EXPECT_EQ(ClosingLine(listed, 0, SummaryForm::text, false), "records 2, deleted 0\n");
  EXPECT_EQ(ClosingLine(listed, 1, SummaryForm::text, false), "run failed after 2 records\n");
  EXPECT_TRUE(ClosingLine(listed, 1, SummaryForm::json, true).ends_with("\"exit_status\":1}\n"));
}

// A failed pass shows how far it got, but its records stay out of the total: 2 + 3 = 5, without
// the 7 of b.csv. A failure with no records is just "failed".
TEST(SummaryTest, BatchLinesMarkTheFailedAndCountThemApart) {
  const std::vector<PassSummary> passes = {
      {"a.csv", "o/a.dat", "output", PassOutcome::completed, Counters(2, 1, 0)},
      {"b.csv", "o/b.dat", "output", PassOutcome::input_failed, Counters(7, 0, 0)},
      {"c.gpx", "o/c.dat", "output", PassOutcome::wrong_kind, {}},
      {"d.csv", "o/d.dat", "output", PassOutcome::completed, Counters(3, 0, 0)},
  };
  EXPECT_EQ(BatchSummaryLines(passes),
            "a.csv -> o/a.dat: records 2, deleted 1\n"
            "b.csv -> o/b.dat: failed after 7 records\n"
            "c.gpx -> o/c.dat: failed\n"
            "d.csv -> o/d.dat: records 3, deleted 0\n"
            "total: files 4, failed 2, records 5, deleted 1\n");
  // With no failure the total line drops its "failed" part instead of telling 0.
  EXPECT_EQ(BatchSummaryLines({passes[0]}),
            "a.csv -> o/a.dat: records 2, deleted 1\ntotal: files 1, records 2, deleted 1\n");
}

// -o: the inputs after the one that failed were not read, and the output
// was not written; JSON tells them apart from the failed.
TEST(SummaryTest, MergeLinesTellTheInputsNotReadAndTheOutputNotWritten) {
  std::vector<PassSummary> inputs = {
      {"a.csv", "all.dat", "output", PassOutcome::completed, Counters(2, 1, 0)},
      {"b.gpx", "all.dat", "output", PassOutcome::input_failed, Counters(3, 0, 0)},
      {"c.kml", "all.dat", "output", PassOutcome::completed, {}},
  };
  // The flag outranks the outcome: this input is still marked completed, yet it must be told as
  // not read and counted apart from the failed one.
  inputs[2].reached = false;
  // The last line comes with exit status 1 and names the output that all inputs share. The total
  // again leaves out the 3 records of the failed input.
  EXPECT_EQ(MergeSummaryLines(inputs, 1),
            "a.csv -> all.dat: records 2, deleted 1\n"
            "b.gpx -> all.dat: failed after 3 records\n"
            "c.kml -> all.dat: not read\n"
            "total: files 3, failed 1, not read 1, records 2, deleted 1\n"
            "run failed: all.dat is not written\n");
  const std::string json = BatchSummaryJson(inputs, 1);
  EXPECT_NE(json.find(R"("input":"c.kml","output":"all.dat","outcome":"not_read")"),
            std::string::npos);
  EXPECT_NE(json.find(R"("total":{"files":3,"failed":1,"not_read":1,"records":2,)"),
            std::string::npos);

  // Now every input was read. The third has the same zero counters as before, but reached is true,
  // so it is told as "records 0, deleted 0": an input without records differs from one never
  // opened.
  inputs[1] = {"b.gpx", "all.dat", "output", PassOutcome::completed, Counters(3, 0, 0)};
  inputs[2].reached = true;
  EXPECT_EQ(MergeSummaryLines(inputs, 0),
            "a.csv -> all.dat: records 2, deleted 1\n"
            "b.gpx -> all.dat: records 3, deleted 0\n"
            "c.kml -> all.dat: records 0, deleted 0\n"
            "total: files 3, records 5, deleted 1\n");
}

}  // namespace
