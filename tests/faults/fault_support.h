// What the fault tests share: a folder of their own, whole files, a pass run
// in this process with a host that records, and poiconv run as a child.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/pass.h"
#include "support/files.h"

// A fresh folder under /tmp that other users may enter, removed with all it holds.
class FaultFolder {
 public:
  FaultFolder();
  ~FaultFolder();
  FaultFolder(const FaultFolder&) = delete;
  FaultFolder& operator=(const FaultFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // The entries, sorted; a temporary output shows here too.
  std::vector<std::string> Names(std::string_view subfolder = {}) const;

 private:
  std::string path_;
};

// A convert pass with the kinds its names give, run in this process.
struct PassRun {
  PassOutcome outcome;
  TPassCounters counters;
  std::vector<PassMessage> messages;
};
TRunSettings Conversion(const std::string& input, const std::string& output);
PassRun RunConversion(const TRunSettings& settings);

// The records a DAT file holds, read back one by one.
std::vector<TPoiRecord> ReadDatRecords(std::string_view bytes);

// How a child process ended: its exit status, or the signal that ended it.
struct ChildEnd {
  int exit_status = -1;
  int signal = 0;
  std::string error_text;  // what it wrote to standard error
};

// Runs poiconv with arguments; before the program starts, the child runs prepare
// (in the child: it may change limits, folder or user).
ChildEnd RunPoiconv(const std::vector<std::string>& arguments,
                    const std::function<void()>& prepare = {});
// Starts poiconv without waiting; its output streams go nowhere.
pid_t StartPoiconv(const std::vector<std::string>& arguments);
ChildEnd WaitFor(pid_t child);

// Runs body where file permissions hold: here when this process is not root's,
// else in a child process as the user "nobody". Returns body's result, or -1
// when the child cannot change its user.
int RunAsNobody(const std::function<int()>& body);
