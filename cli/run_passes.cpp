#include "cli/run_passes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "cli/run_map.h"
#include "formats/exchange/xml/kmz_archive.h"
#include "io/output_file.h"
#include "run/pass.h"

namespace {

struct PassResult {
  PassOutcome outcome = PassOutcome::completed;
  TPassCounters counters;
};

PassResult RunOnePass(const TRunSettings& settings, const ConsoleOptions& options) {
  ConsoleHost host(settings, options, stdout, stderr);
  TPoiRecord record;
  PassResult result;
  result.outcome = RunPass(host, record, result.counters);
  return result;
}

PassSummary SummaryOf(const TRunSettings& settings, const PassResult& result) {
  const bool converting = settings.Mode == TRunMode::rmConvert;
  return {settings.InputPath, converting ? settings.OutputPath : "", "output", result.outcome,
          result.counters};
}

// The status, made incomplete when what a view pass listed cannot be flushed.
int WithStandardOutputFlushed(int status) {
  if (std::fflush(stdout) == 0) return status;
  std::fprintf(stderr, "poiconv: standard output: %s\n", std::strerror(errno));
  return std::max(status, kExitIncomplete);
}

int RunSingle(const TRunSettings& settings, const ConsoleOptions& options) {
  const PassResult result = RunOnePass(settings, options);
  const int status = WithStandardOutputFlushed(ExitStatusOf(result.outcome));
  std::fputs(
      ClosingLine(SummaryOf(settings, result), status, options.summary, options.quiet).c_str(),
      stderr);
  return status;
}

// Every pass, as many at a time as there are cores; on a terminal, one line
// tells how many are done and how far those under way are.
std::vector<PassResult> RunAll(const std::vector<TRunSettings>& passes,
                               const ConsoleOptions& options) {
  std::vector<PassResult> results(passes.size());
  std::optional<BatchProgress> progress;
  if (options.progress != nullptr) progress.emplace(*options.progress, passes.size());
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers = std::min<std::size_t>(passes.size(), cores);
  // A pass reads on a second thread only where the passes leave cores for it.
  const bool read_ahead = 2 * workers <= cores;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < passes.size(); i = next++) {
      ConsoleOptions pass_options = options;
      pass_options.batch = progress ? &*progress : nullptr;
      pass_options.batch_slot = i;
      TRunSettings settings = passes[i];
      settings.ReadAhead = read_ahead;
      results[i] = RunOnePass(settings, pass_options);
      if (progress) progress->Finished(i);
    }
  };
  std::vector<std::jthread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
  work();
  threads.clear();  // joined before the results are handed on
  if (options.progress != nullptr) options.progress->Clear();
  return results;
}

// One pass that reads every input into the one output: a summary line per
// input, then the total. The run ends at the first input that fails, as a
// pass of one input does: the output is not written and the inputs after it
// are not read.
int RunMerged(const TRunSettings& settings, const ConsoleOptions& options) {
  ConsoleHost host(settings, options, stdout, stderr);
  TPoiRecord record;
  std::vector<TPassCounters> counters;
  const PassOutcome outcome = RunMergingPass(host, record, counters);
  const int status = WithStandardOutputFlushed(ExitStatusOf(outcome));
  std::vector<PassSummary> summaries;
  const auto summarise = [&](const std::string& input, std::size_t i) {
    PassSummary summary{input, settings.OutputPath, "output", PassOutcome::completed, {}};
    const bool last = i + 1 == counters.size();
    // A refused pass opened nothing: only the input it refused is told.
    summary.reached = i < counters.size() && (outcome != PassOutcome::refused || last);
    if (summary.reached) summary.counters = counters[i];
    if (summary.reached && last) summary.outcome = outcome;
    summaries.push_back(std::move(summary));
  };
  summarise(settings.InputPath, 0);
  for (std::size_t i = 0; i < settings.FurtherInputs.size(); ++i) {
    summarise(settings.FurtherInputs[i].Path, i + 1);
  }
  if (options.summary == SummaryForm::json) {
    std::fprintf(stderr, "%s\n", BatchSummaryJson(summaries, status).c_str());
  } else if (!options.quiet) {
    std::fputs(MergeSummaryLines(summaries, status).c_str(), stderr);
  }
  return status;
}

// One pass per file; a summary line per file in the order given, then the
// total. The worst file's status is the call's.
int RunMany(const std::string& folder, const std::vector<TRunSettings>& passes,
            const ConsoleOptions& options) {
  // The folder is made when missing, as the outputs in it are.
  std::vector<PassResult> results(passes.size(), {PassOutcome::output_failed, {}});
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "poiconv: %s: %s\n", folder.c_str(), std::strerror(errno));
  } else {
    results = RunAll(passes, options);
  }

  int status = 0;
  std::vector<PassSummary> summaries;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    status = std::max(status, ExitStatusOf(results[i].outcome));
    summaries.push_back(SummaryOf(passes[i], results[i]));
  }
  if (options.summary == SummaryForm::json) {
    std::fprintf(stderr, "%s\n", BatchSummaryJson(summaries, status).c_str());
  } else if (!options.quiet) {
    std::fputs(BatchSummaryLines(summaries).c_str(), stderr);
  }
  return status;
}

}  // namespace

int RunPlan(const Plan& plan) {
  RemoveTemporaryOutputsOnSignals();
  // The KMZ reader takes its limit where the window's takes it too.
  if (plan.kmz_limit) ::setenv(kKmzLimitVariable, std::to_string(*plan.kmz_limit).c_str(), 1);
  ConsoleOptions options;
  options.quiet = plan.quiet;
  options.summary = plan.summary;
  ProgressLine progress(stderr);
  if (!plan.quiet && ::isatty(STDERR_FILENO) == 1) options.progress = &progress;
  if (plan.map) return RunMap(*plan.map, plan.passes.front(), options);
  if (plan.output_dir) return RunMany(*plan.output_dir, plan.passes, options);
  if (plan.merging) return RunMerged(plan.passes.front(), options);
  return RunSingle(plan.passes.front(), options);
}
