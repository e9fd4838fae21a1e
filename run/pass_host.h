// What a conversion pass needs from the window (or console) that hosts it.
#pragma once

#include <cstdint>
#include <string>

#include "record/poi_record.h"
#include "run/run_settings.h"

// A message for the user.
struct PassMessage {
  std::string text;         // 8-bit text as the window shows it, lines split by CR LF
  std::string file;         // the file it concerns, as named by the user; may be empty
  std::int64_t line = 0;    // the line of file it arose at; 0 for none
  bool show_file = false;   // the window shows file above text, which does not name it
  std::int64_t column = 0;  // the column in line it arose at; 0 for none
};

class PassHost {
 public:
  virtual ~PassHost() = default;

  // All choices, read once when the pass opens its files.
  virtual TRunSettings Settings() = 0;
  // Refreshes the choices that apply from the next record on: the number forms,
  // the region and the separator. The kinds, mode and names stay as read at the start.
  virtual void RefreshRecordChoices(TRunSettings& settings) = 0;

  // The controls of a running pass: disabled (Start, function and region groups)
  // and, in view mode, Weiter and Stop enabled. false returns the window to idle.
  virtual void SetPassRunning(bool running, TRunMode mode) = 0;

  // The reader has stored a record: show it and handle pending events.
  virtual void ShowRecord(const TPoiRecord& record) = 0;
  virtual void ShowCounters(const TPassCounters& counters) = 0;
  // position is the window's progress bar (0 to 100); the bytes are for a console bar.
  virtual void SetProgress(int position, std::uint64_t bytes_read, std::uint64_t bytes_total) = 0;
  // View mode: handle events until counters.NextRequested is true.
  virtual void WaitForNext(TPassCounters& counters) = 0;
  // Handles pending events while the pass waits for the disk.
  virtual void HandleEvents() {}
  // A modal message; the pass goes on when it returns.
  virtual void ShowMessage(const PassMessage& message) = 0;
  // A note that needs no answer: a character replaced, a hint. A host without
  // a quieter place shows it as a message.
  virtual void ShowNote(const PassMessage& message) { ShowMessage(message); }
};
