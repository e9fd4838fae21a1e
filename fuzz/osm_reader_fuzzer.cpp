// The OSM reader over any bytes, as PBF or XML (the content decides): no
// crash, no hang, and each record a POI with finite degrees and texts
// without a 0 byte. libosmium opens the file by its name, so the bytes go
// to a file first.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/file_kinds.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/poiconv-fuzz-" + std::to_string(::getpid()) + ".osm";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ByteReader input(bytes);
  FormatNotes notes;
  ReadOptions options;
  // Both ways through the reader: areas built from ways and relations, and nodes only.
  options.areas = size % 2 == 0 ? AreaChoice::point : AreaChoice::skip;
  const auto reader =
      KindInfo(TFileKind::fkOsm)
          .open_reader({input, path, TextEncoding::windows1252, notes, &kDefaultRecordChoices,
                        false, &kDefaultTableChoices, &options});
  while (!reader->AtEnd()) {
    TPoiRecord record;
    ClearRecord(record);
    reader->Read(record);
    CheckStoredTexts(record);
    FuzzCheck(std::isfinite(record.X) && std::fabs(record.X) <= 180 && std::isfinite(record.Y) &&
                  std::fabs(record.Y) <= 90,
              "a POI lies within the degrees of the earth");
    FuzzCheck(record.Osm.type == 'n' || record.Osm.type == 'w' || record.Osm.type == 'r',
              "a POI names the object it was made of");
  }
  std::remove(path.c_str());
  return 0;
}
