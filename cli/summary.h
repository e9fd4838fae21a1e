// What a run tells at its end: the counters of its passes as one text line,
// or, for scripts, as one JSON object.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "record/poi_record.h"
#include "run/pass.h"
#include "run/run_settings.h"

enum class SummaryForm { text, json };

// A counter of the pass as the summary tells it: one count, or counts by
// what was counted. A counter added to TPassCounters gets a row here, and
// with it a place in both forms, in the order of the rows.
struct SummaryCounter {
  std::string_view key;    // the JSON member: a number, or an object of the counts by what
  std::string_view label;  // the text line's words before the count, or before each what
  std::int64_t TPassCounters::*count = nullptr;
  CountsByWhat TPassCounters::*counts_by_what = nullptr;
  bool always_told = false;  // in the text line even when 0
};
inline constexpr SummaryCounter kSummaryCounters[] = {
    {"records", "records", &TPassCounters::RecordCount, nullptr, true},
    {"deleted", "deleted", &TPassCounters::DeletedCount, nullptr, true},
    {"replaced_characters", "replaced characters", &TPassCounters::ReplacedCount},
    {"skipped", "skipped", nullptr, &TPassCounters::SkippedCounts},
    {"rejected", "rejected", &TPassCounters::RejectedCount},
    {"noted", "", nullptr, &TPassCounters::NotedCounts},
};

// "records N, deleted M", then the other counters that are not 0:
// "replaced characters 2, skipped track 2, skipped route 1".
std::string SummaryLine(const TPassCounters& counters);
// Adds every counter of counters to total.
void AddCounters(TPassCounters& total, const TPassCounters& counters);

// One pass as the summary tells it.
struct PassSummary {
  std::string input;
  std::string output;                      // empty for none, as in a view pass
  std::string_view output_key = "output";  // "picture" for a map
  PassOutcome outcome = PassOutcome::completed;
  TPassCounters counters;
  bool reached = true;  // false: an input of -o that the run ended before
};

// The exit status of a pass or a map that ended so.
int ExitStatusOf(PassOutcome outcome);

// "completed", "refused", "wrong_kind", "input_failed", "output_failed" or "bad_record".
std::string_view OutcomeName(PassOutcome outcome);
// The pass's outcome's name, or "not_read" for an input the run ended before.
std::string_view OutcomeName(const PassSummary& pass);

// {"input":"a.csv","output":"b.dat","outcome":"completed","records":1,...,
//  "skipped":{"track":2},"exit_status":0}
std::string PassSummaryJson(const PassSummary& pass, int exit_status);
// {"files":[{...},...],"total":{"files":3,"failed":1,"records":...},"exit_status":1}.
// The total counts the records of the files that completed only; "not_read"
// follows "failed" when inputs of -o were not read.
std::string BatchSummaryJson(const std::vector<PassSummary>& passes, int exit_status);

// The closing line of a run of one pass, newline included: the text line
// ("run failed after 3 records" when exit_status is not 0), nothing when
// quiet, or the JSON object, which quiet does not hold back.
std::string ClosingLine(const PassSummary& pass, int exit_status, SummaryForm form, bool quiet);

// The text lines of --output-dir: "a.csv -> o/a.asc: records 1, deleted 0",
// or "...: failed after 3 records" for each pass, then the total of the
// passes that completed, "total: files 3, failed 1, records 4, deleted 0".
std::string BatchSummaryLines(const std::vector<PassSummary>& passes);

// The text lines of -o: one line per input as for --output-dir ("...: not
// read" for those after a failure), the total, and when the run failed, that
// the output was not written.
std::string MergeSummaryLines(const std::vector<PassSummary>& inputs, int exit_status);

// A file's name as UTF-8: as it is when it reads as UTF-8, else its bytes as
// Windows-1252, the texts' own code page.
std::string NameAsUtf8(const std::string& name);
