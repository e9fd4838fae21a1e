// One conversion or view pass over an input file.
#pragma once

#include <vector>

#include "record/poi_record.h"
#include "run/messages.h"
#include "run/pass_host.h"

enum class PassOutcome {
  completed,      // the pass ran to its end (coordinate messages included)
  refused,        // input and output are the same file: nothing was opened
  wrong_kind,     // the input's content is of another kind than it is read as: nothing was read
  input_failed,   // the input could not be opened or read
  output_failed,  // the output could not be created or written: it is not replaced
  bad_record,     // stopped at a bad record, as asked: the output is not replaced
};

// Runs one pass with the host's settings over record and counters, which the
// host owns and shows; it reads InputPath only.
PassOutcome RunPass(PassHost& host, TPoiRecord& record, TPassCounters& counters);

// Runs one conversion pass that reads the host's InputPath and then each of
// its FurtherInputs, in order, into the one output, which replaces its name
// only when every input was read. counters gets an entry for each input the
// pass came to: every input when it completed, else up to the one it failed at.
PassOutcome RunMergingPass(PassHost& host, TPoiRecord& record,
                           std::vector<TPassCounters>& counters);
