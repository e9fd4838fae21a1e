// The CSV POI file: eight comma-separated fields a line, a name that may be
// quoted, a house number that takes the rest of the line.
#include "formats/device/csv_format.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/device/text_lines.h"
#include "io/byte_stream.h"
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
  bool coordinate_unparsed;

  bool operator==(const CsvFields&) const = default;
};

void PrintTo(const CsvFields& f, std::ostream* out) {
  *out << testing::PrintToString(f.Name) << " " << testing::PrintToString(f.Remark) << " " << f.X
       << " " << f.Y << " " << testing::PrintToString(f.PostCode) << " "
       << testing::PrintToString(f.City) << " " << testing::PrintToString(f.Street) << " "
       << testing::PrintToString(f.HouseNumber)
       << (f.coordinate_unparsed ? " coordinate unparsed" : "");
}

CsvFields ReadFields(std::string_view line) {
  ByteReader input(line);
  TextLineReader lines(input);
  TPoiRecord record;
  const ReadReport report = ReadCsvRecord(lines, record);
  return {record.Name,   record.Remark,      record.X,
          record.Y,      record.PostCode,    record.City,
          record.Street, record.HouseNumber, report.coordinate_unparsed};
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
      {"A,B,1.5,2.5", {"A", "B", 1.5, 0, "", "", "", "2.5", true}},  // Y needs a comma after it
      {"K\xF6ln,Gru\xDF,1,2,,,,", {"K\xF6ln", "Gru\xDF", 1, 2, "", "", "", "", false}},
      {"\"Cafe\"", {"Cafe", "", 0, 0, "", "", "", "", true}},  // the quote closes the line
      {"\"\",R,1,2,P,C,S,H", {"", "R", 1, 2, "P", "C", "S", "H", false}},
      {"Ca\"fe,R,1,2,P,C,S,H", {"Ca\"fe", "R", 1, 2, "P", "C", "S", "H", false}},
      {"A,B,1.5,north,P,C,S,H", {"A", "B", 1.5, 0, "P", "C", "S", "H", true}},  // as a bad X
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

// Empty lines are passed over and counted; those at the end leave no record.
TEST(ReadCsvRecord, EmptyLinesMakeNoRecord) {
  ByteReader input("\r\nA,B,1,2,P,C,S,H\r\n\r\n\r\n"sv);
  TextLineReader lines(input);
  TPoiRecord record;
  ReadReport report = ReadCsvRecord(lines, record);
  EXPECT_EQ(report.empty_lines, 1);
  EXPECT_FALSE(report.no_record);
  EXPECT_EQ(record.Name, "A");
  ASSERT_FALSE(lines.AtEnd());

  ClearRecord(record);
  report = ReadCsvRecord(lines, record);
  EXPECT_TRUE(report.no_record);
  EXPECT_EQ(report.empty_lines, 2);
  EXPECT_FALSE(report.coordinate_unparsed);
  EXPECT_EQ(record.Header, "");
  EXPECT_TRUE(lines.AtEnd());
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

TEST(WriteCsvRecord, WritesANameWithACommaQuotedSoThatItReadsBackWhole) {
  TPoiRecord record = BerlinRecord();
  record.Name = "Cafe, Bar";
  record.Remark = "K\xF6ln";
  const std::string line = WriteLine(record, TNumberForm::nfLongLat);
  EXPECT_EQ(line, "\"Cafe, Bar\",K\xF6ln,13.40495,52.52001,10117,Berlin,Unter den Linden,1\r\n");
  EXPECT_EQ(ReadFields(line), (CsvFields{"Cafe, Bar", "K\xF6ln", 13.40495, 52.52001, "10117",
                                         "Berlin", "Unter den Linden", "1", false}));
}

// The reader knows no escaped quote, so a name holding one is never quoted.
TEST(WriteCsvRecord, QuotesOnlyANameThatHoldsACommaAndNoQuote) {
  const struct {
    std::string_view name;
    bool quoted;
  } cases[] = {
      {"Cafe, Bar", true},          {",", true},           {"Cafe Bar", false}, {"", false},
      {"Say \"hi\", there", false}, {"\"Quoted\"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvQuotesName(c.name), c.quoted) << c.name;
}

}  // namespace

namespace {

struct Written {
  std::string bytes;
  std::vector<std::pair<std::int64_t, std::string>> told;
  std::vector<std::pair<std::string, std::int64_t>> counts;
};

Written WriteThrough(std::unique_ptr<RecordWriter> (*create)(const WriterTarget&),
                     const std::vector<TPoiRecord>& records) {
  Written written;
  FormatNotes notes([&written](std::int64_t line, const std::string& text) {
    written.told.emplace_back(line, text);
  });
  {
    ByteWriter output(&written.bytes);
    const auto writer = create({output, TextEncoding::windows1252, notes});
    for (const TPoiRecord& record : records) writer->Write(record);
  }
  written.counts = notes.Counts();
  return written;
}

}  // namespace

// What a CSV line cannot carry is written as before but told, with the line,
// and counted; a carriage return, which would end the line, becomes a LF.
TEST(CsvWriter, TellsWhatTheLineCannotCarry) {
  TPoiRecord quote;
  quote.Name = "Say \"hi\", there";
  TPoiRecord comma;
  comma.City = "Berlin, Mitte";
  TPoiRecord line_break;
  line_break.Remark = "one\r\ntwo\rthree";
  const Written written = WriteThrough(CreateCsvWriter, {quote, comma, line_break});
  EXPECT_EQ(written.bytes,
            "Say \"hi\", there,,0.00000,0.00000,,,,\r\n"
            ",,0.00000,0.00000,,Berlin, Mitte,,\r\n"
            ",one\ntwo\nthree,0.00000,0.00000,,,,\r\n");
  using Told = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(written.told,
            (Told{{1,
                   "the Name holds a double quote that this CSV cannot carry: it reads back "
                   "otherwise"},
                  {2, "the City holds a comma, which splits it when the line is read again"},
                  {3,
                   "a text holds a carriage return, which would end the line: written as a "
                   "line feed"}}));
  using Counts = std::vector<std::pair<std::string, std::int64_t>>;
  EXPECT_EQ(written.counts,
            (Counts{{"texts CSV cannot carry", 2}, {"line breaks written as LF", 1}}));
}
