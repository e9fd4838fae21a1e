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
#include "formats/device/dat_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "DAT doubles are stored as in memory");

namespace {

constexpr std::size_t kBlockSize = 8;
constexpr char kPreBlock[kBlockSize] = {1, 0, 0, 0, 0, 0, 0, 0};
constexpr char kPostBlocks[2 * kBlockSize] = {0, 0, 0, 0, 2, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0};

// Each returns false when the end of the data cut it short.
bool SkipBytes(ByteReader& input, std::size_t count) {
  char ignored[2 * kBlockSize];
  return input.Read(ignored, count) == count;
}

// A double cut short by the end of the data keeps the bytes there are, 0 in the rest.
bool ReadDouble(ByteReader& input, double& value, ShownCoordinate& shown) {
  char bytes[sizeof(double)] = {};
  const bool whole = input.Read(bytes, sizeof bytes) == sizeof bytes;
  std::memcpy(&value, bytes, sizeof value);
  shown = {true, value};
  return whole;
}

// Texts are widened and narrowed a block of 16 bytes at a time where SSE2 is
// there (every x86-64 has it), else a byte at a time.
constexpr std::size_t kWidenBlock = 16;

// Widen kWidenBlock bytes, half of them and a quarter of them.
void WidenBlock(const char* text, char* out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kWidenBlock), _mm_unpackhi_epi8(bytes, zero));
#else
  for (std::size_t i = 0; i < kWidenBlock; ++i) {
    out[2 * i] = text[i];
    out[2 * i + 1] = '\0';
  }
#endif
}

void WidenHalfBlock(const char* text, char* out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
  for (std::size_t i = 0; i < kWidenBlock / 2; ++i) {
    out[2 * i] = text[i];
    out[2 * i + 1] = '\0';
  }
#endif
}

void WidenQuarterBlock(const char* text, char* out) {
  std::uint32_t bytes;
  std::memcpy(&bytes, text, sizeof bytes);
  // Spreads the four bytes to the low halves of four 16-bit units.
  std::uint64_t units = bytes;
  units = (units | (units << 16)) & 0x0000FFFF0000FFFFULL;
  units = (units | (units << 8)) & 0x00FF00FF00FF00FFULL;
  std::memcpy(out, &units, sizeof units);
}

// Writes each byte of text as the unit byte, 0, to the 2 * count bytes at out.
// Texts are mostly a few bytes long, so the last piece is done by stores that
// may overlap instead of a loop whose varying end the processor mispredicts.
void WidenBytes(const char* text, std::size_t count, char* out) {
  if (count >= kWidenBlock / 2) {
    std::size_t done = 0;
    for (; done + kWidenBlock <= count; done += kWidenBlock)
      WidenBlock(text + done, out + 2 * done);
    for (; done + kWidenBlock / 2 <= count; done += kWidenBlock / 2) {
      WidenHalfBlock(text + done, out + 2 * done);
    }
    // The last half block ends at the text's end, rewriting some units as they are.
    if (done < count) {
      const std::size_t last = count - kWidenBlock / 2;
      WidenHalfBlock(text + last, out + 2 * last);
    }
    return;
  }
  if (count >= 4) {
    WidenQuarterBlock(text, out);
    WidenQuarterBlock(text + count - 4, out + 2 * (count - 4));
    return;
  }
  // 1 to 3 bytes: the first, the middle and the last, which may coincide.
  for (const std::size_t at : {std::size_t{0}, count / 2, count - 1}) {
    out[2 * at] = text[at];
    out[2 * at + 1] = '\0';
  }
}

// Appends to text the low bytes of the first `units` units of data up to one
// whose low byte is 0, and returns how many it took. The bytes gather in a
// small block first, so that the text grows by a few appends, not a byte at a time.
std::size_t NarrowUnits(const char* data, std::size_t units, std::string& text) {
  constexpr std::size_t kGather = 64;
  char gathered[kGather + kWidenBlock];  // a block store may reach past what it counts
  std::size_t count = 0;
  std::size_t unit = 0;
#if defined(__SSE2__)
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  for (; unit + 8 <= units; unit += 8) {
    const __m128i block = _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * unit)), low_bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(gathered + count), _mm_packus_epi16(block, zero));
    const auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(block, zero)));
    if (ends != 0) {
      const std::size_t before = static_cast<std::size_t>(std::countr_zero(ends)) / 2;
      text.append(gathered, count + before);
      return unit + before;
    }
    count += 8;
    if (count == kGather) {
      text.append(gathered, count);
      count = 0;
    }
  }
#endif
  for (; unit < units && data[2 * unit] != '\0'; ++unit) {
    gathered[count++] = data[2 * unit];
    if (count == kGather) {
      text.append(gathered, count);
      count = 0;
    }
  }
  text.append(gathered, count);
  return unit;
}

void WriteDouble(ByteWriter& output, double value) {
  char bytes[sizeof(double)];
  std::memcpy(bytes, &value, sizeof bytes);
  output.Write(bytes, sizeof bytes);
}

}  // namespace

bool ReadDatText(ByteReader& input, std::string& text) {
  text.clear();
  for (;;) {
    // Whole units in the buffer: their low bytes up to the terminating unit.
    const std::string_view chunk = input.Buffered();
    const std::size_t whole_units = chunk.size() / 2;
    const std::size_t units = NarrowUnits(chunk.data(), whole_units, text);
    if (units < whole_units) {
      input.Skip(2 * units + 2);
      return true;
    }
    input.Skip(2 * units);
    // A unit split by the end of the buffer, or the end of the data: one unit
    // at a time. The data ending before the terminating unit cuts the record.
    // A last unit cut to one byte still gives that low byte.
    const int low = input.Get();
    if (low < 0) return false;
    const int high = input.Get();  // the high byte has no place in an 8-bit text
    if (low == 0) return high >= 0;
    text += static_cast<char>(low);
    if (high < 0) return false;
  }
}

void WriteDatText(ByteWriter& output, std::string_view text) {
  if (text.empty()) text = " ";
  // A long text goes in pieces.
  constexpr std::size_t kPiece = ByteWriter::kRoomLimit / 2;
  while (!text.empty()) {
    const std::size_t count = std::min(text.size(), kPiece);
    WidenBytes(text.data(), count, output.Room(2 * count));
    output.Advance(2 * count);
    text.remove_prefix(count);
  }
  output.Write("\0\0", 2);
}

ReadReport ReadDatRecord(ByteReader& input, TPoiRecord& record) {
  bool whole = true;
  for (const RecordText& text : kRecordTexts) whole &= ReadDatText(input, record.*text.member);
  whole &= SkipBytes(input, kBlockSize);
  whole &= ReadDouble(input, record.X, record.ShownX);
  whole &= ReadDouble(input, record.Y, record.ShownY);
  whole &= ReadDouble(input, record.X2, record.ShownX2);
  whole &= ReadDouble(input, record.Y2, record.ShownY2);
  whole &= SkipBytes(input, 2 * kBlockSize);
  ReadReport report;
  report.cut = !whole;
  return report;
}

void WriteDatRecord(ByteWriter& output, const TPoiRecord& record) {
  for (const RecordText& text : kRecordTexts) WriteDatText(output, record.*text.member);
  output.Write(kPreBlock, kBlockSize);
  WriteDouble(output, record.X);
  WriteDouble(output, record.Y);
  WriteDouble(output, record.X2);
  WriteDouble(output, record.Y2);
  output.Write(kPostBlocks, sizeof kPostBlocks);
}

namespace {

class DatReader : public RecordReader {
 public:
  explicit DatReader(const ReaderSource& source)
      : input_(source.input), notes_(source.notes), keep_bytes_(source.keep_source_bytes) {}
  ReadReport Read(TPoiRecord& record) override {
    const std::uint64_t start = input_.Position();
    ++records_;
    if (keep_bytes_) input_.KeepFrom(&bytes_);
    ReadReport report = ReadDatRecord(input_, record);
    if (keep_bytes_) {
      input_.StopKeeping();
      report.source_bytes = bytes_;
    }
    if (report.cut) {
      notes_.Tell(0, Where(start) + ", is cut short by the end of the file after " +
                         std::to_string(input_.Position() - start) + " bytes: not written");
      return report;
    }
    // A device shows 0 for a coordinate that is not a number; the record is bad.
    for (const auto& [name, value] : {std::pair{"X", record.X}, std::pair{"Y", record.Y}}) {
      if (std::isfinite(value)) continue;
      report.coordinate_not_finite = true;
      notes_.Tell(0, Where(start) + ": " + name + " is " +
                         (std::isnan(value) ? "not a number" : "infinite"));
    }
    return report;
  }
  bool AtEnd() override { return input_.AtEnd(); }

 private:
  std::string Where(std::uint64_t start) const {
    return "record " + std::to_string(records_) + ", from byte " + std::to_string(start);
  }

  ByteReader& input_;
  FormatNotes& notes_;
  bool keep_bytes_;
  std::string bytes_;  // the last record's, when kept
  std::int64_t records_ = 0;
};

class DatWriter : public RecordWriter {
 public:
  explicit DatWriter(ByteWriter& output) : output_(output) {}
  void Write(const TPoiRecord& record) override { WriteDatRecord(output_, record); }

 private:
  ByteWriter& output_;
};

}  // namespace

std::unique_ptr<RecordReader> OpenDatReader(const ReaderSource& source) {
  return std::make_unique<DatReader>(source);
}

std::unique_ptr<RecordWriter> CreateDatWriter(const WriterTarget& target) {
  return std::make_unique<DatWriter>(target.output);
}
