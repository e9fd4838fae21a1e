// The CSV POI file: eight comma-separated fields a line, a name that may be
// quoted, a house number that takes the rest of the line.
#include "formats/device/csv_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "io/byte_stream.h"
#include "formats/device/text_lines.h"
#include "record/poi_record.h"
#include "support/files.h"

namespace {

using namespace std::string_view_literals;

// The fields a CSV line fills, in the order of the line.
struct CsvFields {
  std::string Name;
  std::string Remark;
  double X;
  double Y;
  std::string PostCode;
  std::string City;
  std::string Street;
  std::string HouseNumber;
  bool x_unparsed;

  bool operator==(const CsvFields&) const = default;
};

void PrintTo(const CsvFields& f, std::ostream* out) {
  *out << testing::PrintToString(f.Name) << " " << testing::PrintToString(f.Remark) << " " << f.X
       << " " << f.Y << " " << testing::PrintToString(f.PostCode) << " "
       << testing::PrintToString(f.City) << " " << testing::PrintToString(f.Street) << " "
       << testing::PrintToString(f.HouseNumber) << (f.x_unparsed ? " X unparsed" : "");
}

CsvFields ReadFields(std::string_view line) {
  ByteReader input(line);
  TextLineReader lines(input);
  TPoiRecord record;
  const ReadReport report = ReadCsvRecord(lines, record);
  return {record.Name, record.Remark, record.X,           record.Y,         record.PostCode,
          record.City, record.Street, record.HouseNumber, report.x_unparsed};
}

std::string WriteLine(const TPoiRecord& record, TNumberForm numbers) {
  std::string written;
  ByteWriter output(&written);
  WriteCsvRecord(output, record, numbers);
  output.Flush();
  return written;
}

TPoiRecord BerlinRecord() {
  TPoiRecord record;
  record.Name = "Berlin";
  record.Remark = "Mitte";
  record.X = 13.404954;
  record.Y = 52.520007;
  record.PostCode = "10117";
  record.City = "Berlin";
  record.Street = "Unter den Linden";
  record.HouseNumber = "1";
  return record;
}

TEST(ReadCsvRecord, TakesTheFields) {
  const struct {
    std::string_view line;
    CsvFields fields;
  } cases[] = {
      // worked example
      {"Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1",
       {"Berlin", "Mitte", 13.404954, 52.520007, "10117", "Berlin", "Unter den Linden", "1",
        false}},
      // worked example
      {"\"Cafe, Bar\",x,1,2,,,,", {"Cafe, Bar", "x", 1, 2, "", "", "", "", false}},
      {"A,B,1,2,P,C,S,12,a,b", {"A", "B", 1, 2, "P", "C", "S", "12,a,b", false}},
      {"A,B, 1.5 ,-2.25,P,C,S,H", {"A", "B", 1.5, -2.25, "P", "C", "S", "H", false}},
      {"A,B,1.5,2.5", {"A", "B", 1.5, 0, "", "", "", "2.5", false}},  // Y needs a comma after it
      {"K\xF6ln,Gru\xDF,1,2,,,,", {"K\xF6ln", "Gru\xDF", 1, 2, "", "", "", "", false}},
      {"\"Cafe\"", {"Cafe", "", 0, 0, "", "", "", "", true}},  // the quote closes the line
      {"\"\",R,1,2,P,C,S,H", {"", "R", 1, 2, "P", "C", "S", "H", false}},
      {"Ca\"fe,R,1,2,P,C,S,H", {"Ca\"fe", "R", 1, 2, "P", "C", "S", "H", false}},
      {"A,B,1.5,north,P,C,S,H", {"A", "B", 1.5, 0, "P", "C", "S", "H", false}},  // bad Y is quiet
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFields(c.line), c.fields) << c.line;
}

TEST(ReadCsvRecord, ToleratesBadLines) {
  const struct {
    std::string_view line;
    CsvFields fields;
  } cases[] = {
      // No comma: every field but the house number is empty, X reports.
      {"Berlin Mitte", {"", "", 0, 0, "", "", "", "Berlin Mitte", true}},
      {"", {"", "", 0, 0, "", "", "", "", true}},
      // An unclosed quote empties the name and drops one more byte, so the
      // fields shift: "afe" becomes the remark and X reads "x".
      {"\"Cafe,x,1.5,2.5,P,C,S,H", {"", "afe", 0, 1.5, "2.5", "P", "C", "S,H", true}},
      {"\"", {"", "", 0, 0, "", "", "", "", true}},
      // The closing quote and the byte after it are skipped, comma or not.
      {"\"Cafe\"x1,R,1,2,P,C,S,H", {"Cafe", "1", 0, 1, "2", "P", "C", "S,H", true}},
      // A 0 byte cuts its own field only; X is read up to it.
      {"Ber\0lin,Mi\0tte,1.5\0junk,2.5,P\0,C,S,H\0h"sv,
       {"Ber", "Mi", 1.5, 2.5, "P", "C", "S", "H", false}},
      // Numbers that the number text rejects.
      {"A,B,13;4,5,P,C,S,H", {"A", "B", 0, 5, "P", "C", "S", "H", true}},
      {"A,B,1 234,\t5,P,C,S,H", {"A", "B", 0, 0, "P", "C", "S", "H", true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadFields(c.line), c.fields) << testing::PrintToString(c.line);
  }
}

TEST(ReadCsvRecord, SetsHeaderSourceLineAndShownCoordinates) {
  ByteReader input("Bad,Line,x,2.5,P\0Q,C,S,H\r\nnext"sv);
  TextLineReader lines(input);
  TPoiRecord record;
  ReadCsvRecord(lines, record);

  EXPECT_EQ(record.Header, "Dynamic POI");
  EXPECT_EQ(record.SourceLine, "Bad,Line,x,2.5,P");  // cut at the 0 byte like any text
  EXPECT_EQ(ShownText(record.ShownX), "0.00000");    // a failed X shows its 0
  EXPECT_EQ(ShownText(record.ShownY), "2.50000");
  EXPECT_EQ(record.X2, 0);
  EXPECT_EQ(record.Y2, 2.5);
  EXPECT_EQ(record.Text7, "");
  EXPECT_EQ(record.Text9, "");
}

TEST(ReadCsvRecord, PastTheEndReadsAnEmptyRecord) {
  ByteReader input("A,B,1,2,P,C,S,H\r\n"sv);
  TextLineReader lines(input);
  TPoiRecord record;
  ReadCsvRecord(lines, record);
  ASSERT_TRUE(lines.AtEnd());

  ClearRecord(record);
  EXPECT_TRUE(ReadCsvRecord(lines, record).x_unparsed);
  EXPECT_EQ(record.Header, "Dynamic POI");
  EXPECT_EQ(record.Name, "");
  EXPECT_EQ(record.HouseNumber, "");
  EXPECT_EQ(record.SourceLine, "");
}

TEST(WriteCsvRecord, WritesEightFieldsInEitherNumberForm) {
  TPoiRecord degrees = BerlinRecord();
  // Fields without a place in a CSV line.
  degrees.Header = "Header";
  degrees.Text7 = "Text7";
  degrees.Text9 = "Text9";
  degrees.X2 = 99;
  degrees.Y2 = 98;
  // worked example
  EXPECT_EQ(WriteLine(degrees, TNumberForm::nfLongLat),
            "Berlin,Mitte,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");

  TPoiRecord metres = BerlinRecord();
  metres.X = 1490566.4;
  metres.Y = -6887000.5;  // ties round away from zero
  EXPECT_EQ(WriteLine(metres, TNumberForm::nfMercator),
            "Berlin,Mitte,1490566,-6887001,10117,Berlin,Unter den Linden,1\r\n");

  EXPECT_EQ(WriteLine(TPoiRecord{}, TNumberForm::nfLongLat), ",,0.00000,0.00000,,,,\r\n");
  EXPECT_EQ(WriteLine(TPoiRecord{}, TNumberForm::nfMercator), ",,0,0,,,,\r\n");
}

// Enough lines to fill the write buffer many times, so that fields and
// coordinates meet its end at many different places.
TEST(WriteCsvRecord, ManyLinesAcrossTheWriteBuffer) {
  const TPoiRecord record = BerlinRecord();
  const std::string line = WriteLine(record, TNumberForm::nfLongLat);
  std::string written;
  {
    ByteWriter output(&written);
    for (int i = 0; i < 20000; ++i) WriteCsvRecord(output, record, TNumberForm::nfLongLat);
  }
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += line;
  EXPECT_TRUE(SameBytes(expected, written));
}

TEST(WriteCsvRecord, WritesANameWithACommaUnquoted) {
  TPoiRecord record = BerlinRecord();
  record.Name = "Cafe, Bar";
  record.Remark = "K\xF6ln";
  const std::string line = WriteLine(record, TNumberForm::nfLongLat);
  EXPECT_EQ(line, "Cafe, Bar,K\xF6ln,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");

  // Read back, the name splits at its comma and every field after it shifts.
  EXPECT_EQ(ReadFields(line), (CsvFields{"Cafe", " Bar", 0, 13.40495, "52.52001", "10117", "Berlin",
                                         "Unter den Linden,1", true}));
}

}  // namespace
