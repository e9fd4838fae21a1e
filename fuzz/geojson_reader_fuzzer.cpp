// The GeoJSON reader (or, with POICONV_FUZZ_SEQUENCE, the text sequence
// reader) over any bytes: no crash, no 0 byte in a stored text, a failure
// placed inside the input, and the records read, written and read again come
// back the same, bit for bit.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/exchange/geojson/geojson_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

namespace {

constexpr bool kSequence = POICONV_FUZZ_SEQUENCE;

std::vector<TPoiRecord> ReadAll(std::string_view bytes, std::optional<FormatError>& failure) {
  ByteReader input(bytes);
  FormatNotes notes;
  const std::string path = "fuzz";
  ReadOptions options;
  // Polygons skipped, or gathered into a point on their area.
  options.areas = bytes.size() % 2 == 0 ? AreaChoice::point : AreaChoice::skip;
  ReaderSource source{input, path, TextEncoding::utf8, notes};
  source.reading = &options;
  const auto reader = kSequence ? OpenGeoJsonSeqReader(source) : OpenGeoJsonReader(source);
  std::vector<TPoiRecord> records;
  while (!reader->AtEnd()) {
    records.emplace_back();
    reader->Read(records.back());
    CheckStoredTexts(records.back());
  }
  failure = reader->Failure();
  return records;
}

const std::string& WriteAll(const std::vector<TPoiRecord>& records) {
  // One writer for every input: a new one would allocate its buffer each time.
  static std::string bytes;
  static ByteWriter output(&bytes);
  bytes.clear();
  FormatNotes notes;
  const auto writer = kSequence ? OpenGeoJsonSeqWriter({output, TextEncoding::utf8, notes})
                                : OpenGeoJsonWriter({output, TextEncoding::utf8, notes});
  writer->Begin();
  for (const TPoiRecord& record : records) writer->Write(record);
  writer->End();
  output.Flush();
  return bytes;
}

bool SameRecord(const TPoiRecord& a, const TPoiRecord& b) {
  return SameTexts(a, b) && SameCoordinates(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<FormatError> failure;
  const std::vector<TPoiRecord> records = ReadAll(bytes, failure);
  if (failure) {
    FuzzCheck(failure->line >= 1 && failure->column >= 1, "a failure has a place");
    FuzzCheck(!failure->text.empty(), "a failure says what");
  }
  for (const TPoiRecord& record : records) {
    FuzzCheck(std::isfinite(record.X) && std::isfinite(record.Y), "coordinates read are finite");
  }
  std::optional<FormatError> again_failure;
  const std::vector<TPoiRecord> again = ReadAll(WriteAll(records), again_failure);
  FuzzCheck(!again_failure, "what the writer writes reads back");
  FuzzCheck(again.size() == records.size(), "every record written reads back");
  for (std::size_t at = 0; at < records.size(); ++at) {
    FuzzCheck(SameRecord(records[at], again[at]), "a record comes back the same");
  }
  return 0;
}
