// ReadCsvRecord over any bytes, each record written back: no crash, no 0 byte
// in a stored text, and one record for every line up to the end that is not empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/device/csv_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ByteReader input(bytes);
  TextLineReader lines(input);
  // One writer for every input: a new one would clear its buffer each time.
  static std::string written;
  static ByteWriter output(&written);
  written.clear();
  TPoiRecord record;
  std::int64_t records = 0;
  std::int64_t empty_lines = 0;
  while (!lines.AtEnd()) {
    ClearRecord(record);
    const ReadReport report = ReadCsvRecord(lines, record);
    empty_lines += report.empty_lines;
    if (report.no_record) continue;
    CheckStoredTexts(record);
    WriteCsvRecord(output, record, records % 2 ? TNumberForm::nfMercator : TNumberForm::nfLongLat);
    ++records;
  }
  output.Flush();
  FuzzCheck(records + empty_lines == ExpectedLineCount(bytes), "one record for every line");
  FuzzCheck(CountLineEnds(written) == records, "one written line for every record");
  return 0;
}
