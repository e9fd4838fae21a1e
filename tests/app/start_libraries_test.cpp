// What every start of poiconv loads: the C and C++ runtime, and the three small
// libraries the OpenStreetMap reader calls directly (its XML, bzip2 and zlib).
// The libraries of the other kinds and the map (libxml2, libzip, Cairo, PROJ,
// ...) are opened when a file first needs them; one linked by mistake slows
// every start.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "support/poiconv_program.h"

namespace {

TEST(StartLibraries, PoiconvNeedsOnlyTheRuntimeAtItsStart) {
  ProgramCall call;
  call.command = {"readelf", "--dynamic", POICONV_BINARY};
  const ProgramResult listing = RunProgram(call);
  if (listing.exit_status != 0) GTEST_SKIP() << "no readelf here: " << listing.err;
  const std::set<std::string> runtime = {"libc.so.6",     "libm.so.6",     "libstdc++.so.6",
                                         "libgcc_s.so.1", "libexpat.so.1", "libbz2.so.1.0",
                                         "libz.so.1"};
  std::istringstream lines(listing.out);
  int needed = 0;
  for (std::string line; std::getline(lines, line);) {
    // " 0x0000000000000001 (NEEDED)             Shared library: [libc.so.6]"
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']', open);
    ASSERT_NE(close, std::string::npos) << line;
    const std::string name = line.substr(open + 1, close - open - 1);
    // A sanitized build needs its runtime too.
    if (name.rfind("libasan", 0) == 0 || name.rfind("libubsan", 0) == 0) continue;
    EXPECT_TRUE(runtime.count(name) == 1) << name << " is loaded at every start";
    ++needed;
  }
  EXPECT_GT(needed, 0) << listing.out;
}

}  // namespace
