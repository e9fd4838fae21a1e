// The GPX or KML reader over any bytes (a KMZ archive when they start as one):
// no crash, and every record read, written in the same kind and read again,
// is the same record, texts and coordinates to the bit.
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_kinds.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

namespace {

constexpr TFileKind kKind = TFileKind::POICONV_FUZZ_KIND;

std::vector<TPoiRecord> ReadAll(ByteReader& input, const std::string& path, bool& failed,
                                AreaChoice areas = AreaChoice::skip) {
  FormatNotes notes;
  ReadOptions options;
  options.areas = areas;
  ReaderSource source{input, path, TextEncoding::windows1252, notes};
  source.reading = &options;
  const auto reader = KindInfo(kKind).open_reader(source);
  std::vector<TPoiRecord> records;
  while (!reader->AtEnd()) {
    TPoiRecord record;
    ClearRecord(record);
    reader->Read(record);
    CheckStoredTexts(record);
    records.push_back(std::move(record));
  }
  failed = reader->Failure().has_value();
  return records;
}

void CheckRoundTrip(const std::vector<TPoiRecord>& records) {
  std::string bytes;
  {
    ByteWriter output(&bytes);
    FormatNotes notes;
    const auto writer = KindInfo(kKind).open_writer({output, TextEncoding::windows1252, notes});
    writer->Begin();
    for (const TPoiRecord& record : records) writer->Write(record);
    writer->End();
    output.Flush();
  }
  ByteReader input(bytes);
  bool failed = false;
  const std::vector<TPoiRecord> again = ReadAll(input, "written", failed);
  FuzzCheck(!failed, "what the writer wrote reads without a failure");
  FuzzCheck(again.size() == records.size(), "every record written is read back");
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TPoiRecord& a = records[i];
    const TPoiRecord& b = again[i];
    FuzzCheck(SameTexts(a, b), "the texts survive writing and reading");
    FuzzCheck(SameCoordinates(a, b), "the coordinates survive writing and reading bit for bit");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // An archive is opened by its name, so it goes to a file first.
  static const std::string path = "/tmp/poiconv-fuzz-" + std::to_string(::getpid()) + ".kmz";
  const bool archive = kKind == TFileKind::fkKml && bytes.starts_with("PK");
  if (archive) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  ByteReader input(bytes);
  bool failed = false;
  // KML polygons skipped, or gathered into a point on their area.
  const std::vector<TPoiRecord> records =
      ReadAll(input, path, failed, size % 2 == 0 ? AreaChoice::point : AreaChoice::skip);
  CheckRoundTrip(records);
  if (archive) std::remove(path.c_str());
  return 0;
}
