/*
 * Turns the counters and outcomes of finished passes into the closing text or JSON of a run, and
 * an outcome into its exit status. Both forms walk kSummaryCounters, where a row points at either
 * a plain count or at counts by what, so they tell the counters in the same order. The JSON grows
 * by appending to strings that start as an open object and are closed last. Nothing is printed and
 * no state is kept: callers print the result and pass in the exit status, which may be worse than
 * the outcome alone would give.
 */
#include "cli/summary.h"

#include <algorithm>

#include "cli/command_line.h"
#include "formats/exchange/geojson/json_writing.h"
#include "record/windows1252.h"

namespace {

// Grows json by the most the escaped text can take, writes in place and cuts off what was not
// used. The text goes through NameAsUtf8 first, since a file name may hold bytes that are not
// UTF-8, while JSON has to be.
void AppendJsonString(std::string& json, const std::string& text) {
  const std::string utf8 = NameAsUtf8(text);
  const std::size_t start = json.size();
  json.resize(start + JsonStringBound(utf8.size()));
  const char* end = WriteJsonString(json.data() + start, utf8);
  json.resize(static_cast<std::size_t>(end - json.data()));
}

// The last character tells whether a comma is due: after '{' this is the first member. So json
// must already hold its '{', as back() on an empty string is undefined, and value must be finished
// JSON, quotes included, as it goes in unescaped.
void AppendMember(std::string& json, std::string_view key, const std::string& value) {
  if (json.back() != '{') json += ',';
  AppendJsonString(json, std::string(key));
  json += ':';
  json += value;
}

// Writes a member for every row, zeros too, so that a script finds the same counters in each
// object; a row with no counts by what becomes {}.
void AppendCounters(std::string& json, const TPassCounters& counters) {
  for (const SummaryCounter& counter : kSummaryCounters) {
    if (counter.count != nullptr) {
      AppendMember(json, counter.key, std::to_string(counters.*counter.count));
      continue;
    }
    std::string by_what = "{";
    for (const auto& [what, count] : counters.*counter.counts_by_what) {
      AppendMember(by_what, what, std::to_string(count));
    }
    AppendMember(json, counter.key, by_what + "}");
  }
}

// " 2" after "deleted", or " track 2" after "skipped"; a label may be empty.
void AppendCount(std::string& line, std::string_view label, std::string_view what,
                 std::int64_t count) {
  if (!line.empty()) line += ", ";
  line += label;
  if (!label.empty() && !what.empty()) line += ' ';
  line += what;
  line += ' ';
  line += std::to_string(count);
}

// "failed", or "failed after 3 records": the records handled before the failure.
std::string FailureText(const TPassCounters& counters) {
  if (counters.RecordCount == 0) return "failed";
  const bool one = counters.RecordCount == 1;
  return "failed after " + std::to_string(counters.RecordCount) + (one ? " record" : " records");
}

// What the passes that completed counted, how many failed, and how many were not read.
TPassCounters TotalOf(const std::vector<PassSummary>& passes, std::size_t& failed,
                      std::size_t& not_read) {
  TPassCounters total;
  failed = 0;
  not_read = 0;
  for (const PassSummary& pass : passes) {
    // Tested before the outcome, because an input that was not read still carries the outcome
    // completed.
    if (!pass.reached) {
      ++not_read;
    } else if (pass.outcome == PassOutcome::completed) {
      AddCounters(total, pass.counters);
    } else {
      ++failed;
    }
  }
  return total;
}

// Leaves the object without its closing brace, so that PassSummaryJson can still add the exit
// status; BatchSummaryJson closes it at once.
std::string PassObject(const PassSummary& pass) {
  std::string json = "{";
  std::string name;
  AppendJsonString(name, pass.input);
  AppendMember(json, "input", name);
  if (!pass.output.empty()) {
    // AppendJsonString appends, so the input's name has to go first.
    name.clear();
    AppendJsonString(name, pass.output);
    AppendMember(json, pass.output_key, name);
  }
  AppendMember(json, "outcome", '"' + std::string(OutcomeName(pass)) + '"');
  AppendCounters(json, pass.counters);
  return json;
}

}  // namespace

// A plain count of 0 is left out unless its row is always told; counts by what are told entry by
// entry without that test. With 5 records, 2 tracks skipped and nothing else, the line is "records
// 5, deleted 0, skipped track 2".
std::string SummaryLine(const TPassCounters& counters) {
  std::string line;
  for (const SummaryCounter& counter : kSummaryCounters) {
    if (counter.counts_by_what != nullptr) {
      for (const auto& [what, count] : counters.*counter.counts_by_what) {
        AppendCount(line, counter.label, what, count);
      }
    } else if (counters.*counter.count != 0 || counter.always_told) {
      AppendCount(line, counter.label, "", counters.*counter.count);
    }
  }
  return line;
}

void AddCounters(TPassCounters& total, const TPassCounters& counters) {
  for (const SummaryCounter& counter : kSummaryCounters) {
    // A row sets one of the two member pointers; going through the null one would be undefined.
    if (counter.count != nullptr) {
      total.*counter.count += counters.*counter.count;
      continue;
    }
    for (const auto& [what, count] : counters.*counter.counts_by_what) {
      AddCount(total.*counter.counts_by_what, what, count);
    }
  }
}

int ExitStatusOf(PassOutcome outcome) {
  if (outcome == PassOutcome::completed) return 0;
  // A file of another kind than named is a wrong call, not a failed conversion.
  return outcome == PassOutcome::wrong_kind ? kExitUsage : kExitIncomplete;
}

std::string_view OutcomeName(PassOutcome outcome) {
  switch (outcome) {
    case PassOutcome::completed:
      return "completed";
    case PassOutcome::refused:
      return "refused";
    case PassOutcome::wrong_kind:
      return "wrong_kind";
    case PassOutcome::input_failed:
      return "input_failed";
    case PassOutcome::output_failed:
      return "output_failed";
    case PassOutcome::bad_record:
      return "bad_record";
  }
  // Reached only by a value that is no enumerator. Without a default case, compilers can warn when
  // a new outcome has no name here.
  return "";
}

std::string_view OutcomeName(const PassSummary& pass) {
  return pass.reached ? OutcomeName(pass.outcome) : "not_read";
}

std::string PassSummaryJson(const PassSummary& pass, int exit_status) {
  std::string json = PassObject(pass);
  AppendMember(json, "exit_status", std::to_string(exit_status));
  return json + "}";
}

std::string BatchSummaryJson(const std::vector<PassSummary>& passes, int exit_status) {
  std::string files = "[";
  for (const PassSummary& pass : passes) {
    if (files.size() > 1) files += ',';
    files += PassObject(pass) + "}";
  }
  std::size_t failed = 0;
  std::size_t not_read = 0;
  const TPassCounters total = TotalOf(passes, failed, not_read);
  std::string total_json = "{";
  AppendMember(total_json, "files", std::to_string(passes.size()));
  AppendMember(total_json, "failed", std::to_string(failed));
  if (not_read > 0) AppendMember(total_json, "not_read", std::to_string(not_read));
  AppendCounters(total_json, total);
  std::string json = "{";
  AppendMember(json, "files", files + "]");
  AppendMember(json, "total", total_json + "}");
  AppendMember(json, "exit_status", std::to_string(exit_status));
  return json + "}";
}

std::string ClosingLine(const PassSummary& pass, int exit_status, SummaryForm form, bool quiet) {
  // JSON comes before the test of quiet, which does not apply to it. Below, exit_status rather
  // than the outcome picks the text: a pass that completed 3 records but whose standard output
  // could not be flushed reads "run failed after 3 records".
  if (form == SummaryForm::json) return PassSummaryJson(pass, exit_status) + "\n";
  if (quiet) return "";
  if (exit_status != 0) return "run " + FailureText(pass.counters) + "\n";
  return SummaryLine(pass.counters) + "\n";
}

std::string BatchSummaryLines(const std::vector<PassSummary>& passes) {
  std::string lines;
  for (const PassSummary& pass : passes) {
    const bool completed = pass.outcome == PassOutcome::completed;
    const std::string counted = !pass.reached ? "not read"
                                : completed   ? SummaryLine(pass.counters)
                                              : FailureText(pass.counters);
    lines += pass.input + " -> " + pass.output + ": " + counted + "\n";
  }
  std::size_t failed = 0;
  std::size_t not_read = 0;
  const TPassCounters total = TotalOf(passes, failed, not_read);
  lines += "total: files " + std::to_string(passes.size());
  if (failed > 0) lines += ", failed " + std::to_string(failed);
  if (not_read > 0) lines += ", not read " + std::to_string(not_read);
  // SummaryLine always tells records and deleted, so text follows this comma even when no pass
  // completed.
  return lines + ", " + SummaryLine(total) + "\n";
}

std::string MergeSummaryLines(const std::vector<PassSummary>& inputs, int exit_status) {
  std::string lines = BatchSummaryLines(inputs);
  // The inputs of a merge share one output, so the first names it. The total above still counts
  // the inputs completed before the failure, though their records are not written.
  if (exit_status != 0 && !inputs.empty()) {
    lines += "run failed: " + inputs.front().output + " is not written\n";
  }
  return lines;
}

std::string NameAsUtf8(const std::string& name) {
  // ASCII reads the same in both encodings and is returned as it is. A name with a lone byte FC is
  // not UTF-8, so it is taken as Windows-1252 and that byte becomes C3 BC.
  const bool ascii = std::none_of(name.begin(), name.end(), [](char c) { return c & 0x80; });
  return ascii || IsMultibyteUtf8(name) ? name : Windows1252ToUtf8(name);
}
