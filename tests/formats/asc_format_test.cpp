// The ASC POI file: X and Y, then name and remark in double quotes split by
// ';' or '/'; lines of 10 bytes or fewer, or that begin with ';', are comments.
#include "formats/device/asc_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/device/text_lines.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

namespace {

using namespace std::string_view_literals;

// What an ASC line fills.
struct AscFields {
  std::string Name;
  std::string Remark;
  double X;
  double Y;
  bool coordinate_unparsed;
  std::string SourceLine;

  bool operator==(const AscFields&) const = default;
};

void PrintTo(const AscFields& f, std::ostream* out) {
  *out << testing::PrintToString(f.Name) << " " << testing::PrintToString(f.Remark) << " " << f.X
       << " " << f.Y << (f.coordinate_unparsed ? " coordinate unparsed " : " ")
       << testing::PrintToString(f.SourceLine);
}

AscFields ReadFields(std::string_view data, char separator) {
  ByteReader input(data);
  TextLineReader lines(input);
  TPoiRecord record;
  const ReadReport report = ReadAscRecord(lines, record, separator);
  return {record.Name,      record.Remark, record.X, record.Y, report.coordinate_unparsed,
          record.SourceLine};
}

std::string WriteLine(const TPoiRecord& record, TNumberForm numbers, char separator) {
  std::string written;
  ByteWriter output(&written);
  WriteAscRecord(output, record, numbers, separator);
  output.Flush();
  return written;
}

constexpr std::string_view kBerlin = "13.40495  , 52.52001  , \"Berlin;Mitte\"";

TEST(ReadAscRecord, TakesCoordinatesNameAndRemark) {
  const std::string berlin(kBerlin);
  const struct {
    std::string_view line;
    char separator;
    AscFields fields;
  } cases[] = {
      {kBerlin, ';', {"Berlin", "Mitte", 13.40495, 52.52001, false, berlin}},   // worked example
      {kBerlin, '/', {"Berlin;Mitte", "", 13.40495, 52.52001, false, berlin}},  // worked example
      {"1.5,2.5,\"A/B\"", '/', {"A", "B", 1.5, 2.5, false, "1.5,2.5,\"A/B\""}},
      {"1.5,2.5,\"A;B;C\"", ';', {"A", "B;C", 1.5, 2.5, false, "1.5,2.5,\"A;B;C\""}},
      {"1.5,2.5,\"Dom\"", ';', {"Dom", "", 1.5, 2.5, false, "1.5,2.5,\"Dom\""}},
      {"1.5,2.5,\"Dom;\"", ';', {"Dom", "", 1.5, 2.5, false, "1.5,2.5,\"Dom;\""}},
      {"1.5,2.5,\"A\"", ';', {"A", "", 1.5, 2.5, false, "1.5,2.5,\"A\""}},  // 11 bytes: data
      {"-1.5,-2.5,x\"A;B\"", ';', {"A", "B", -1.5, -2.5, false, "-1.5,-2.5,x\"A;B\""}},
      {"1.5,north,\"A;B\"", ';', {"A", "B", 1.5, 0, true, "1.5,north,\"A;B\""}},  // as a bad X
      {"K\xF6ln,2.5,\"\xE4;\xDF\"",
       ';',
       {"\xE4", "\xDF", 0, 2.5, true, "K\xF6ln,2.5,\"\xE4;\xDF\""}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFields(c.line, c.separator), c.fields) << c.line;
}

TEST(ReadAscRecord, ToleratesBadLines) {
  const struct {
    std::string_view line;
    AscFields fields;
  } cases[] = {
      // Without quotes the last byte is cut all the same.
      {"13.4,52.5,Berlin;Mitte", {"Berlin", "Mitt", 13.4, 52.5, false, "13.4,52.5,Berlin;Mitte"}},
      {"13.4,52.5,Berlin", {"Berli", "", 13.4, 52.5, false, "13.4,52.5,Berlin"}},
      // No comma: X and Y do not parse, the line still gives a name.
      {"13.4 52.5 \"A;B\"", {"A", "B", 0, 0, true, "13.4 52.5 \"A;B\""}},
      // A comma inside the quotes does not count before X and Y are taken.
      {"\"A,B;C\",1.5,2.5", {"1.5,2.", "", 0, 0, true, "\"A,B;C\",1.5,2.5"}},
      // A 0 byte cuts the texts at it; X is read up to it.
      {"1.5\0x,2.5,\"A\0a;B\0b\""sv, {"A", "B", 1.5, 2.5, false, "1.5"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFields(c.line, ';'), c.fields) << testing::PrintToString(c.line);
  }
}

TEST(ReadAscRecord, SkipsCommentLines) {
  const struct {
    std::string_view data;
    char separator;
    std::string_view name;
  } cases[] = {
      {"1.5,2.5,AB\r\n1.5,2.5,\"C;D\"", ';', "C"},  // 10 bytes
      {"\r\n\r\n1.5,2.5,\"C;D\"", ';', "C"},
      {";1.5,2.5,\"A;B\"\r\n1.5,2.5,\"C;D\"", ';', "C"},
      {";1.5,2.5,\"A/B\"\r\n1.5,2.5,\"C/D\"", '/', "C"},  // ';' even with '/'
      {"/1.5,2.5,\"A/B\"\r\n1.5,2.5,\"C/D\"", '/', "A"},  // '/' opens no comment
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFields(c.data, c.separator).Name, c.name) << testing::PrintToString(c.data);
  }
}

TEST(ReadAscRecord, OnlyCommentsUpToTheEndAreNoRecord) {
  const struct {
    std::string_view data;
    std::int64_t empty_lines;
  } cases[] = {
      {"; Sehensw\xFCrdigkeiten\r\n;\r\nshort\r\n", 0},
      {"; comment", 0},
      {"; comment\r\n\r\n\r\n", 2},
      {"; comment\r\n\x1A"
       "13.4,52.5,\"A;B\"",
       0},
      {"", 1},
  };
  for (const auto& c : cases) {
    ByteReader input(c.data);
    TextLineReader lines(input);
    TPoiRecord record;
    const ReadReport report = ReadAscRecord(lines, record, ';');
    EXPECT_TRUE(report.no_record) << c.data;
    EXPECT_EQ(report.empty_lines, c.empty_lines) << c.data;
    EXPECT_FALSE(report.coordinate_unparsed);
    EXPECT_EQ(record.SourceLine, "");
    EXPECT_EQ(record.Header, "");  // not even the header of text input
    EXPECT_EQ(record.Name, "");
    EXPECT_EQ(record.X, 0);
    EXPECT_EQ(ShownText(record.ShownX), "");
    EXPECT_TRUE(lines.AtEnd());
  }
}

TEST(ReadAscRecord, ReadsOneDataLineARecord) {
  ByteReader input("; list\r\n1.5,2.5,\"A;B\"\r\n; more\r\n3.5,4.5,\"C;D\"\r\n"sv);
  TextLineReader lines(input);
  TPoiRecord record;
  ReadAscRecord(lines, record, ';');
  EXPECT_EQ(record.Header, "Dynamic POI");
  EXPECT_EQ(record.Name, "A");
  EXPECT_EQ(record.X2, 1.5);
  EXPECT_EQ(record.Y2, 2.5);
  EXPECT_EQ(ShownText(record.ShownY), "2.50000");
  EXPECT_FALSE(lines.AtEnd());

  ClearRecord(record);
  ReadAscRecord(lines, record, ';');
  EXPECT_EQ(record.Name, "C");
  EXPECT_EQ(lines.LineNumber(), 4);
  EXPECT_TRUE(lines.AtEnd());
}

TEST(WriteAscRecord, WritesOneDataLine) {
  TPoiRecord record;
  record.Name = "Berlin";
  record.Remark = "Mitte";
  record.X = 13.404954;
  record.Y = 52.520007;
  record.PostCode = "10117";  // no place in an ASC line
  // worked example
  EXPECT_EQ(WriteLine(record, TNumberForm::nfLongLat, ';'),
            "13.40495  , 52.52001  , \"Berlin;Mitte\"\r\n");

  record.X = -1490566.5;
  record.Y = 6887000.4;
  EXPECT_EQ(WriteLine(record, TNumberForm::nfMercator, '/'),
            "-1490567  , 6887000  , \"Berlin/Mitte\"\r\n");

  EXPECT_EQ(WriteLine(TPoiRecord{}, TNumberForm::nfLongLat, ';'),
            "0.00000  , 0.00000  , \";\"\r\n");
}

}  // namespace

// A carriage return in a text would end the ASC line: it is written as a LF and told.
TEST(AscWriter, KeepsARecordOnOneLine) {
  TPoiRecord record;
  record.Name = "one\r\ntwo";
  record.Remark = "three\rfour";
  std::vector<std::pair<std::int64_t, std::string>> told;
  FormatNotes notes(
      [&told](std::int64_t line, const std::string& text) { told.emplace_back(line, text); });
  std::string bytes;
  {
    ByteWriter output(&bytes);
    const auto writer = CreateAscWriter({output, TextEncoding::windows1252, notes});
    writer->Write(TPoiRecord{});
    writer->Write(record);
  }
  EXPECT_EQ(bytes,
            "0.00000  , 0.00000  , \";\"\r\n"
            "0.00000  , 0.00000  , \"one\ntwo;three\nfour\"\r\n");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, 2);
  EXPECT_EQ(notes.Counts(),
            (std::vector<std::pair<std::string, std::int64_t>>{{"line breaks written as LF", 1}}));
}
