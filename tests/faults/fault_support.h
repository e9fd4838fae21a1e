// What the fault tests share: a pass run in this process with a host that
// records, the records of a DAT file, and a pass run as another user.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "run/pass.h"
#include "support/files.h"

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

// Runs body where file permissions hold: here when this process is not root's,
// else in a child process as the user "nobody". Returns body's result, or -1
// when the child cannot change its user. The files body uses lie in a
// ScratchFolder that everyone may enter.
int RunAsNobody(const std::function<int()>& body);
