// A pass host that records every call, so a pass runs without a window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/pass_host.h"

// Answers a pass from the public settings and appends what the pass reports to public vectors in
// call order, for the test to compare afterwards. Nothing here locks, so the pass and the test
// must not use it at the same time from two threads.
class RecordingHost : public PassHost {
 public:
  explicit RecordingHost(TRunSettings settings) : settings(std::move(settings)) {}

  TRunSettings Settings() override { return settings; }
  // Copies these four choices alone; a change to another field of settings does not reach current
  // this way.
  void RefreshRecordChoices(TRunSettings& current) override {
    current.InputNumbers = settings.InputNumbers;
    current.OutputNumbers = settings.OutputNumbers;
    current.Region = settings.Region;
    current.Separator = settings.Separator;
  }
  void SetPassRunning(bool running, TRunMode) override { running_states.push_back(running); }
  void ShowRecord(const TPoiRecord& record) override { shown_names.push_back(record.Name); }
  void ShowCounters(const TPassCounters& counters) override {
    shown_counts.push_back(counters.RecordCount);
  }
  void SetProgress(int position, std::uint64_t, std::uint64_t) override {
    progress.push_back(position);
  }
  // Returns at once instead of waiting. waits already counts this call when on_wait runs, and
  // NextRequested is set after it, so the hook cannot leave it false.
  void WaitForNext(TPassCounters& counters) override {
    ++waits;
    if (on_wait) on_wait(counters);
    counters.NextRequested = true;
  }
  void ShowMessage(const PassMessage& message) override { messages.push_back(message); }

  TRunSettings settings;  // what the window's choices hold; a test may change them mid-pass
  std::function<void(TPassCounters&)> on_wait;

  std::vector<bool> running_states;
  std::vector<std::string> shown_names;
  std::vector<std::int64_t> shown_counts;
  std::vector<int> progress;
  std::vector<PassMessage> messages;
  int waits = 0;
};
