// The host of a pass on a terminal or in a script: messages and a progress bar
// on standard error, records of a view pass on standard output.
#pragma once

#include <cstdio>
#include <string>

#include "cli/summary.h"
#include "run/pass_host.h"

struct ConsoleOptions {
  bool quiet = false;  // no progress and no summary line
  SummaryForm summary = SummaryForm::text;
  bool progress_bar = false;  // standard error is a terminal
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
  void ClearProgressBar();

  TRunSettings settings_;
  ConsoleOptions options_;
  std::FILE* out_;
  std::FILE* err_;
  const TPoiRecord* shown_ = nullptr;
  std::int64_t listed_ = 0;
  int bar_percent_ = -1;  // what the bar shows now; -1: no bar on screen
};

// One line of a message as the console prints it, after the program's name:
// "FILE:LINE: text", the window's line breaks turned into blanks, text decoded for the terminal.
std::string ConsoleMessageLine(const PassMessage& message);

// The records of a view pass as the panel shows them: one caption and value a line.
std::string ListRecord(const TPoiRecord& record, TFileKind kind, std::int64_t number);
