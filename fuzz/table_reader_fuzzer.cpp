// The table reader over any bytes: no crash, no 0 byte in a stored text, a
// failure placed at a line, and the records read, written with every column
// and read again, come back the same, bit for bit, whatever the delimiter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table/table_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

namespace {

std::vector<TPoiRecord> ReadAll(std::string_view bytes, std::optional<FormatError>& failure) {
  ByteReader input(bytes);
  FormatNotes notes;
  const std::string path = "fuzz";
  const auto reader = OpenTableReader({input, path, TextEncoding::utf8, notes});
  std::vector<TPoiRecord> records;
  while (!reader->AtEnd()) {
    TPoiRecord record;
    ClearRecord(record);
    const ReadReport report = reader->Read(record);
    if (reader->Failure()) break;
    if (report.no_record) continue;
    CheckStoredTexts(record);
    records.push_back(record);
  }
  failure = reader->Failure();
  return records;
}

const std::string& WriteAll(const std::vector<TPoiRecord>& records, char delimiter) {
  // One writer for every input: a new one would allocate its buffer each time.
  static std::string bytes;
  static ByteWriter output(&bytes);
  bytes.clear();
  FormatNotes notes;
  TableChoices table;
  table.output_delimiter = delimiter;
  const auto writer =
      CreateTableWriter({output, TextEncoding::utf8, notes, &kDefaultRecordChoices, &table});
  writer->Begin();
  for (const TPoiRecord& record : records) writer->Write(record);
  writer->End();
  output.Flush();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<FormatError> failure;
  const std::vector<TPoiRecord> records = ReadAll(bytes, failure);
  if (failure) {
    FuzzCheck(failure->line >= 1, "a failure has a line");
    FuzzCheck(!failure->text.empty(), "a failure says what");
  }
  for (const TPoiRecord& record : records) {
    FuzzCheck(std::isfinite(record.X) && std::isfinite(record.Y), "coordinates read are finite");
  }
  constexpr char kDelimiters[] = {',', ';', '\t', '|'};
  std::optional<FormatError> again_failure;
  const std::vector<TPoiRecord> again =
      ReadAll(WriteAll(records, kDelimiters[size % 4]), again_failure);
  FuzzCheck(!again_failure, "what the writer writes reads back");
  FuzzCheck(again.size() == records.size(), "every record written reads back");
  for (std::size_t at = 0; at < records.size() && at < again.size(); ++at) {
    FuzzCheck(SameTexts(records[at], again[at]) && SameCoordinates(records[at], again[at]),
              "a record comes back the same");
  }
  return 0;
}
