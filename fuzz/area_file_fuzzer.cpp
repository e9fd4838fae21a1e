// --within's readers over any bytes, each of the three kinds: no crash, and
// what they read answers a point test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "filters/area_file.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto* read : {ReadGeoJsonAreas, ReadKmlAreas, ReadPolyAreas}) {
    AreaSet areas;
    const std::string error = read(bytes, areas);
    FuzzCheck(!error.empty() || !areas.Empty(), "a file read without an error holds an area");
    areas.Index();
    areas.Contains(8.5, 47.5);
    areas.OutlineWithin(8.5, 47.5, 2000);
  }
  return 0;
}
