// A DAT POI record, with no file header and nothing between records:
//
//   bytes        item
//   2 (n + 1)    nine texts: Header, Name, Remark, HouseNumber, Street, City,
//                Text7, PostCode, Text9; n units of 16 bits, little-endian,
//                low byte the character, then the unit 00 00
//   8            PreBlock   01 00 00 00 00 00 00 00 (not checked when read)
//   8 x 4        X, Y, X2, Y2: IEEE 754 doubles, little-endian
//   8            PostBlock1 00 00 00 00 02 00 00 00 (not checked when read)
//   8            PostBlock2 20 00 00 00 00 00 00 00 (not checked when read)
//
// An empty text is written as one blank, so a record of empty texts is 92 bytes.
#include "formats/dat_format.h"

#include <array>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "DAT doubles are stored as in memory");

namespace {

constexpr std::size_t kBlockSize = 8;
constexpr char kPreBlock[kBlockSize] = {1, 0, 0, 0, 0, 0, 0, 0};
constexpr char kPostBlocks[2 * kBlockSize] = {0, 0, 0, 0, 2, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0};

template <typename Record>  // TPoiRecord, const or not
auto TextsInFileOrder(Record& record) {
  return std::array{&record.Header,      &record.Name,     &record.Remark,
                    &record.HouseNumber, &record.Street,   &record.City,
                    &record.Text7,       &record.PostCode, &record.Text9};
}

void SkipBytes(ByteReader& input, std::size_t count) {
  char ignored[2 * kBlockSize];
  input.Read(ignored, count);
}

// A double cut short by the end of the data keeps the bytes there are, 0 in the rest.
void ReadDouble(ByteReader& input, double& value, ShownCoordinate& shown) {
  char bytes[sizeof(double)] = {};
  input.Read(bytes, sizeof bytes);
  std::memcpy(&value, bytes, sizeof value);
  shown = {true, value};
}

void WriteDouble(ByteWriter& output, double value) {
  char bytes[sizeof(double)];
  std::memcpy(bytes, &value, sizeof bytes);
  output.Write(bytes, sizeof bytes);
}

}  // namespace

void ReadDatText(ByteReader& input, std::string& text) {
  text.clear();
  for (;;) {
    // A last unit cut to one byte counts as that low byte.
    const int low = input.Get();
    if (low < 0) return;
    input.Get();  // the high byte has no place in an 8-bit text
    if (low == 0) return;
    text += static_cast<char>(low);
  }
}

void WriteDatText(ByteWriter& output, std::string_view text) {
  if (text.empty()) text = " ";
  for (const char c : text) {
    output.Put(c);
    output.Put('\0');
  }
  output.Write("\0\0", 2);
}

void ReadDatRecord(ByteReader& input, TPoiRecord& record) {
  for (std::string* text : TextsInFileOrder(record)) ReadDatText(input, *text);
  SkipBytes(input, kBlockSize);
  ReadDouble(input, record.X, record.ShownX);
  ReadDouble(input, record.Y, record.ShownY);
  ReadDouble(input, record.X2, record.ShownX2);
  ReadDouble(input, record.Y2, record.ShownY2);
  SkipBytes(input, 2 * kBlockSize);
}

void WriteDatRecord(ByteWriter& output, const TPoiRecord& record) {
  for (const std::string* text : TextsInFileOrder(record)) WriteDatText(output, *text);
  output.Write(kPreBlock, kBlockSize);
  WriteDouble(output, record.X);
  WriteDouble(output, record.Y);
  WriteDouble(output, record.X2);
  WriteDouble(output, record.Y2);
  output.Write(kPostBlocks, sizeof kPostBlocks);
}
