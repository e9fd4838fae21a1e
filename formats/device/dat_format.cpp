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
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static_assert(std::endian::native == std::endian::little, "DAT doubles are stored as in memory");

namespace {

constexpr std::size_t kBlockSize = 8;
constexpr char kPreBlock[kBlockSize] = {1, 0, 0, 0, 0, 0, 0, 0};
constexpr char kPostBlocks[2 * kBlockSize] = {0, 0, 0, 0, 2, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0};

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

void ReadDatText(ByteReader& input, std::string& text) {
  text.clear();
  for (;;) {
    // Whole units in the buffer: their low bytes up to the terminating unit.
    const std::string_view chunk = input.Buffered();
    const std::size_t whole_units = chunk.size() / 2;
    const std::size_t units = NarrowUnits(chunk.data(), whole_units, text);
    if (units < whole_units) {
      input.Skip(2 * units + 2);
      return;
    }
    input.Skip(2 * units);
    // A unit split by the end of the buffer, or the end of the data: one unit at a time.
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
  for (const RecordText& text : kRecordTexts) ReadDatText(input, record.*text.member);
  SkipBytes(input, kBlockSize);
  ReadDouble(input, record.X, record.ShownX);
  ReadDouble(input, record.Y, record.ShownY);
  ReadDouble(input, record.X2, record.ShownX2);
  ReadDouble(input, record.Y2, record.ShownY2);
  SkipBytes(input, 2 * kBlockSize);
  return {};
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
  explicit DatReader(ByteReader& input) : input_(input) {}
  ReadReport Read(TPoiRecord& record) override { return ReadDatRecord(input_, record); }
  bool AtEnd() override { return input_.AtEnd(); }

 private:
  ByteReader& input_;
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
  return std::make_unique<DatReader>(source.input);
}

std::unique_ptr<RecordWriter> CreateDatWriter(const WriterTarget& target) {
  return std::make_unique<DatWriter>(target.output);
}
