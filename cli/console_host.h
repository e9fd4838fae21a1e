// The host of a pass on a terminal or in a script: messages and a progress bar
// on standard error, records of a view pass on standard output.
#pragma once

#include <cstdio>
#include <string>

#include "cli/progress_line.h"
#include "cli/summary.h"
#include "run/pass_host.h"

struct ConsoleOptions {
  bool quiet = false;  // no progress and no summary line
  SummaryForm summary = SummaryForm::text;
  ProgressLine* progress = nullptr;  // standard error is a terminal: the bar or the batch's line
  BatchProgress* batch = nullptr;    // many passes at once share one line
  std::size_t batch_slot = 0;        // this pass's place among them
  std::string program = "poiconv";
};

class ConsoleHost : public PassHost {
 public:
  ConsoleHost(TRunSettings settings, ConsoleOptions options, std::FILE* out, std::FILE* err);

  TRunSettings Settings() override { return settings_; }
  void RefreshRecordChoices(TRunSettings&) override {}
  void SetPassRunning(bool running, TRunMode mode) override;
  void ShowRecord(const TPoiRecord& record) override;
  void ShowCounters(const TPassCounters&) override {}
  void SetProgress(int position, std::uint64_t bytes_read, std::uint64_t bytes_total) override;
  void WaitForNext(TPassCounters& counters) override;
  void ShowMessage(const PassMessage& message) override;

 private:
  TRunSettings settings_;
  ConsoleOptions options_;
  std::FILE* out_;
  std::FILE* err_;
  const TPoiRecord* shown_ = nullptr;
  std::int64_t listed_ = 0;
  int percent_ = -1;  // the share of the input read, as last shown; -1: none yet
};

// One line of a message as the console prints it, after the program's name:
// "FILE:LINE: text", the window's line breaks turned into blanks, text decoded for the terminal.
std::string ConsoleMessageLine(const PassMessage& message);

// The records of a view pass as the panel shows them: one caption and value a line.
std::string ListRecord(const TPoiRecord& record, TFileKind kind, std::int64_t number);
