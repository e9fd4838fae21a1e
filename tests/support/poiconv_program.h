// poiconv as the tests that run it as a child process find it: the program
// this build made. Their target links poiconv_program, which names it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"

// A call of poiconv with arguments in folder; the rest of the call as its defaults.
inline ProgramCall PoiconvCall(std::vector<std::string> arguments,
                               std::filesystem::path folder = {}) {
  arguments.insert(arguments.begin(), POICONV_BINARY);
  ProgramCall call;
  call.command = std::move(arguments);
  call.folder = std::move(folder);
  return call;
}
