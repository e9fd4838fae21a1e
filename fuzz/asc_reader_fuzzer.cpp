// ReadAscRecord over any bytes, each record written back: no crash, no 0 byte
// in a stored text, and never more records than lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/device/asc_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The last byte chooses the separator; the rest is the file.
  const char separator = data[size - 1] & 1 ? '/' : ';';
  const std::string_view bytes(reinterpret_cast<const char*>(data), size - 1);
  ByteReader input(bytes);
  TextLineReader lines(input);
  // One writer for every input: a new one would clear its buffer each time.
  static std::string written;
  static ByteWriter output(&written);
  written.clear();
  TPoiRecord record;
  std::int64_t records = 0;
  while (!lines.AtEnd()) {
    ClearRecord(record);
    if (ReadAscRecord(lines, record, separator).no_record) continue;
    CheckStoredTexts(record);
    WriteAscRecord(output, record, TNumberForm::nfLongLat, separator);
    ++records;
  }
  output.Flush();
  FuzzCheck(records <= ExpectedLineCount(bytes), "no more records than lines");
  FuzzCheck(CountLineEnds(written) == records, "one written line for every record");
  return 0;
}
