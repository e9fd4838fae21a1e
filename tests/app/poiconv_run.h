// poiconv run as a child process in the test's own folder, as a user runs it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/poiconv_program.h"
#include "support/temp_folder.h"

class PoiconvRunTest : public TempFolderTest {
 protected:
  // Runs poiconv in the test's folder with nothing on standard input.
  ProgramResult Run(std::vector<std::string> arguments) const {
    return RunProgram(Call(std::move(arguments)));
  }
  // The call Run makes, for a test that adds to it.
  ProgramCall Call(std::vector<std::string> arguments) const {
    return PoiconvCall(std::move(arguments), folder_.Path());
  }
};

// The tests of the 64 MiB inputs (support/big_input.h).
using BigInput = PoiconvRunTest;
