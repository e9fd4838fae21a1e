// The binary DAT POI file: nine 16-bit texts, a fixed block, four doubles and
// two more fixed blocks a record.
#include "formats/device/dat_format.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "io/byte_stream.h"
#include "record/poi_record.h"
#include "support/files.h"

namespace {

// Bytes from pairs of hex digits; blanks between them are for reading only.
std::string Bytes(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    ++i;
  }
  return bytes;
}

std::string Repeat(const std::string& bytes, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += bytes;
  return repeated;
}

std::string DoubleBytes(std::uint64_t bits) {
  std::string bytes(sizeof bits, '\0');
  std::memcpy(bytes.data(), &bits, sizeof bits);
  return bytes;
}

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

const std::string kPreBlock = Bytes("01 00 00 00 00 00 00 00");
const std::string kPostBlocks = Bytes("00 00 00 00 02 00 00 00  20 00 00 00 00 00 00 00");

std::string WriteRecord(const TPoiRecord& record) {
  std::string written;
  ByteWriter output(&written);
  WriteDatRecord(output, record);
  output.Flush();
  return written;
}

TPoiRecord ReadRecord(std::string_view bytes) {
  ByteReader input(bytes);
  TPoiRecord record;
  ReadDatRecord(input, record);
  return record;
}

TEST(WriteDatRecord, EmptyRecordIsNinetyTwoBytes) {
  TPoiRecord record;
  ClearRecord(record);
  // worked example
  const std::string expected =
      Repeat(Bytes("20 00 00 00"), 9) + kPreBlock + std::string(32, '\0') + kPostBlocks;
  ASSERT_EQ(expected.size(), 92u);
  EXPECT_TRUE(SameBytes(expected, WriteRecord(record)));
}

TEST(WriteDatRecord, LaysOutTextsInFileOrderThenBlocksAndDoubles) {
  TPoiRecord record;
  record.Header = "H";
  record.Name = "Na";
  record.Remark = "R";
  record.HouseNumber = "1";
  record.Street = "S";
  record.City = "C";
  record.Text7 = "7";
  record.PostCode = "P";
  record.Text9 = "9";
  record.X = 1.0;
  record.Y = -2.0;
  record.X2 = 0.5;
  record.Y2 = 0.25;
  const std::string expected = Bytes(
                                   "48 00 00 00  4E 00 61 00 00 00  52 00 00 00  31 00 00 00"
                                   "53 00 00 00  43 00 00 00  37 00 00 00  50 00 00 00"
                                   "39 00 00 00") +
                               kPreBlock +
                               Bytes(
                                   "00 00 00 00 00 00 F0 3F  00 00 00 00 00 00 00 C0"
                                   "00 00 00 00 00 00 E0 3F  00 00 00 00 00 00 D0 3F") +
                               kPostBlocks;
  // 56 bytes plus two a character plus 18 for the terminators.
  ASSERT_EQ(expected.size(), 56u + 2 * 10 + 18);
  EXPECT_TRUE(SameBytes(expected, WriteRecord(record)));
}

TEST(ReadDatText, TakesTheLowByteOfEachUnit) {
  const struct {
    std::string_view units;
    std::string_view text;
    std::size_t consumed;
  } cases[] = {
      {"41 01 42 FF 00 00 43 00", "AB", 6},  // high bytes are ignored
      {"41 00 00 01 42 00", "A", 4},         // a low byte 0 ends the text, whatever the high byte
      {"E4 00 00 00", "\xE4", 4},
      {"00 00 41 00", "", 2},
      {"41 00 42 00", "AB", 4},  // the data ends the text
      {"", "", 0},
  };
  for (const auto& c : cases) {
    const std::string bytes = Bytes(c.units);
    ByteReader input(bytes);
    std::string text = "old";
    ReadDatText(input, text);
    EXPECT_EQ(text, c.text) << c.units;
    EXPECT_EQ(input.Position(), c.consumed) << c.units;
  }
}

TEST(WriteDatText, WidensEachByteAndWritesEmptyAsABlank) {
  const struct {
    std::string_view text;
    std::string_view units;
  } cases[] = {
      {"AB", "41 00 42 00 00 00"},
      {"\xE4\xFF", "E4 00 FF 00 00 00"},  // 8-bit bytes widen without sign
      {"", "20 00 00 00"},
      {" ", "20 00 00 00"},
  };
  for (const auto& c : cases) {
    std::string written;
    {
      ByteWriter output(&written);
      WriteDatText(output, c.text);
    }
    EXPECT_TRUE(SameBytes(Bytes(c.units), written)) << c.units;
  }
}

// Rewriting a record keeps its bytes but for the documented differences.
TEST(DatRecord, RewritingNormalisesTextsAndBlocks) {
  const std::string coordinates = Bytes(
      "CE C4 74 21 56 CF 2A 40  75 58 E1 96 8F 42 4A 40"
      "01 02 03 04 05 06 07 08  F1 F2 F3 F4 F5 F6 F7 F8");
  const std::string read = Bytes(
                               "44 7F 00 09"        // "D", high bytes set, terminator too
                               "00 00"              // empty
                               "E4 00 00 00"        // 8-bit character
                               "31 00 32 00 00 00"  // unchanged
                               "20 00 00 00"        // a blank stays a blank
                               "43 00 00 00"        // unchanged
                               "37 01 00 00"        // high byte of a character
                               "00 00  00 00") +    // two empty texts
                           Bytes("FF FF FF FF FF FF FF FF") +
                           coordinates + Bytes("AA AA AA AA AA AA AA AA  BB BB BB BB BB BB BB BB");
  const std::string written = Bytes(
                                  "44 00 00 00  20 00 00 00  E4 00 00 00  31 00 32 00 00 00"
                                  "20 00 00 00  43 00 00 00  37 00 00 00  20 00 00 00"
                                  "20 00 00 00") +
                              kPreBlock + coordinates + kPostBlocks;
  ByteReader input(read);
  TPoiRecord record;
  ReadDatRecord(input, record);
  EXPECT_TRUE(input.AtEnd());
  EXPECT_EQ(record.Header, "D");
  EXPECT_EQ(record.Remark, "\xE4");
  EXPECT_EQ(record.HouseNumber, "12");
  EXPECT_EQ(record.X, 13.404954);
  EXPECT_EQ(ShownText(record.ShownX), "13.40495");
  EXPECT_EQ(record.SourceLine, "");
  EXPECT_TRUE(SameBytes(written, WriteRecord(record)));
}

// Infinities and NaNs, a signalling one included, pass through bit for bit.
TEST(DatRecord, NonFiniteDoublesPassThrough) {
  const std::uint64_t bits[] = {
      Bits(INFINITY), Bits(-INFINITY),
      0x7FF8000000000123,  // quiet NaN with a payload
      0x7FF0000000000001,  // signalling NaN
  };
  std::string bytes = Repeat(Bytes("20 00 00 00"), 9) + kPreBlock;
  for (std::uint64_t b : bits) bytes += DoubleBytes(b);
  bytes += kPostBlocks;

  const TPoiRecord record = ReadRecord(bytes);
  EXPECT_EQ(Bits(record.X), bits[0]);
  EXPECT_EQ(Bits(record.Y), bits[1]);
  EXPECT_EQ(Bits(record.X2), bits[2]);
  EXPECT_EQ(Bits(record.Y2), bits[3]);
  EXPECT_EQ(ShownText(record.ShownX), "INF");
  EXPECT_EQ(ShownText(record.ShownY), "-INF");
  EXPECT_EQ(ShownText(record.ShownX2), "NAN");
  EXPECT_TRUE(SameBytes(bytes, WriteRecord(record)));
}

// A record cut short after any number of bytes fills what there is: the text
// being read ends where the data ends, later texts are empty, a double keeps
// the bytes there are and 0 in the rest.
// A cut record is reported cut, so that it is never written; it still holds
// what there was of it.
TEST(ReadDatRecord, RecordCutShortIsReportedAndFillsWhatExists) {
  TPoiRecord full;
  full.Header = "Dynamic POI";
  full.Name = "Berlin";
  full.Remark = "Mitte";
  full.HouseNumber = "1";
  full.Street = "Unter den Linden";
  full.City = "Berlin";
  full.Text7 = " ";
  full.PostCode = "10117";
  full.Text9 = " ";
  full.X = 13.404954;
  full.Y = 52.520007;
  full.X2 = -0.1278;
  full.Y2 = 6.0677;
  const std::string bytes = WriteRecord(full);

  const std::array<const std::string*, 9> texts = {&full.Header,      &full.Name,     &full.Remark,
                                                   &full.HouseNumber, &full.Street,   &full.City,
                                                   &full.Text7,       &full.PostCode, &full.Text9};
  const std::array<double TPoiRecord::*, 4> doubles = {&TPoiRecord::X, &TPoiRecord::Y,
                                                       &TPoiRecord::X2, &TPoiRecord::Y2};
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    ByteReader input(std::string_view(bytes).substr(0, cut));
    TPoiRecord record;
    EXPECT_EQ(ReadDatRecord(input, record).cut, cut < bytes.size());
    EXPECT_TRUE(input.AtEnd());

    const std::array<const std::string*, 9> read = {
        &record.Header, &record.Name,  &record.Remark,   &record.HouseNumber, &record.Street,
        &record.City,   &record.Text7, &record.PostCode, &record.Text9};
    std::size_t start = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // A unit cut to its low byte still gives that byte.
      const std::size_t available = cut > start ? (cut - start + 1) / 2 : 0;
      EXPECT_EQ(*read[i], texts[i]->substr(0, available)) << "text " << i + 1;
      start += 2 * (texts[i]->size() + 1);
    }
    start += kPreBlock.size();
    for (std::size_t i = 0; i < doubles.size(); ++i) {
      std::string expected(sizeof(double), '\0');
      if (cut > start) bytes.copy(expected.data(), std::min(cut - start, expected.size()), start);
      EXPECT_EQ(DoubleBytes(Bits(record.*doubles[i])), expected) << "double " << i + 1;
      start += sizeof(double);
    }
  }
}

// Texts longer than the stream buffers, through real files: the reader meets
// a text that runs on into the next buffer, the writer widens in pieces.
TEST(DatRecord, LongTextsThroughFiles) {
  TPoiRecord records[2];
  records[0].Name = std::string(300000, 'N');  // longer than a read buffer
  records[0].Street = std::string(70000, '\xE4');
  records[0].X = 13.404954;
  records[1].Name = "after";
  records[1].Street = "short";
  records[1].Y2 = -1.5;
  ScratchFolder folder;
  const std::string path = folder / "long.dat";
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ByteWriter output(fd);
    for (const TPoiRecord& record : records) WriteDatRecord(output, record);
    EXPECT_TRUE(output.Flush());
    ::close(fd);
  }
  // Each empty text is written as one blank: seven in each record.
  EXPECT_EQ(std::filesystem::file_size(path), 2 * (56 + 18) + 2 * (300000 + 70000 + 7 + 5 + 5 + 7));

  ByteReader input;
  std::string error;
  ASSERT_TRUE(input.Open(path, error)) << error;
  for (const TPoiRecord& expected : records) {
    TPoiRecord record;
    ReadDatRecord(input, record);
    EXPECT_TRUE(record.Name == expected.Name);  // no print: the texts are huge
    EXPECT_TRUE(record.Street == expected.Street);
    EXPECT_EQ(record.Remark, " ");
    EXPECT_EQ(record.X, expected.X);
    EXPECT_EQ(record.Y2, expected.Y2);
  }
  EXPECT_TRUE(input.AtEnd());
}

}  // namespace
