// ReadDatRecord over any bytes: no crash, and every record read, written and
// read again is the same record, but for an empty text, which is written as a blank.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/device/dat_format.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/record_checks.h"

namespace {

void CheckRoundTrip(const TPoiRecord& record) {
  // One writer for every record: a new one would clear its buffer each time.
  static std::string bytes;
  static ByteWriter output(&bytes);
  bytes.clear();
  WriteDatRecord(output, record);
  output.Flush();
  ByteReader input(bytes);
  TPoiRecord again;
  ReadDatRecord(input, again);
  FuzzCheck(input.AtEnd(), "a written record is read to its end");
  for (const RecordText& text : kRecordTexts) {
    const std::string& written = record.*text.member;
    FuzzCheck(again.*text.member == (written.empty() ? " " : written),
              "a text survives writing and reading");
  }
  FuzzCheck(SameCoordinates(record, again), "the doubles survive writing and reading bit for bit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(std::string_view(reinterpret_cast<const char*>(data), size));
  TPoiRecord record;
  std::uint64_t previous_position = 0;
  do {
    ClearRecord(record);
    const bool cut = ReadDatRecord(input, record).cut;
    FuzzCheck(!cut || input.AtEnd(), "only the end of the input cuts a record");
    CheckStoredTexts(record);
    CheckRoundTrip(record);
    FuzzCheck(previous_position == 0 || input.Position() > previous_position,
              "every record consumes bytes");
    previous_position = input.Position();
  } while (!input.AtEnd());
  return 0;
}
