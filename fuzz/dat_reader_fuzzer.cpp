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

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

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
  const auto texts = {std::pair{&record.Header, &again.Header},
                      {&record.Name, &again.Name},
                      {&record.Remark, &again.Remark},
                      {&record.HouseNumber, &again.HouseNumber},
                      {&record.Street, &again.Street},
                      {&record.City, &again.City},
                      {&record.Text7, &again.Text7},
                      {&record.PostCode, &again.PostCode},
                      {&record.Text9, &again.Text9}};
  for (const auto& [first, second] : texts) {
    FuzzCheck(*second == (first->empty() ? " " : *first), "a text survives writing and reading");
  }
  FuzzCheck(SameBits(record.X, again.X) && SameBits(record.Y, again.Y) &&
                SameBits(record.X2, again.X2) && SameBits(record.Y2, again.Y2),
            "the doubles survive writing and reading bit for bit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader input(std::string_view(reinterpret_cast<const char*>(data), size));
  TPoiRecord record;
  std::uint64_t previous_position = 0;
  do {
    ClearRecord(record);
    ReadDatRecord(input, record);
    CheckStoredTexts(record);
    CheckRoundTrip(record);
    FuzzCheck(previous_position == 0 || input.Position() > previous_position,
              "every record consumes bytes");
    previous_position = input.Position();
  } while (!input.AtEnd());
  return 0;
}
