// The table: header names and --columns, coordinate texts, RFC 4180 rows,
// what a bad table or row gives, and what the writer writes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "formats/file_kinds.h"
#include "formats/table/table_columns.h"
#include "formats/table/table_coordinates.h"
#include "formats/table/table_rows.h"
#include "record/number_text.h"
#include "tests/formats/exchange_kinds_support.h"

namespace {

// Opens the reader through the table of file kinds, so the entry for fkTable is tested along with
// the reader itself.
std::unique_ptr<RecordReader> OpenTable(ByteReader& input, FormatNotes& notes,
                                        const TableChoices& table) {
  return KindInfo(TFileKind::fkTable)
      .open_reader({input, "in", TextEncoding::utf8, notes, &kDefaultRecordChoices, false, &table});
}

// Every record a table reader finds, as the read loop reads them.
Reading ReadTable(std::string_view bytes, const TableChoices& table = kDefaultTableChoices) {
  Reading reading;
  ByteReader input(bytes);
  // Collects messages with their line. The reading is declared before notes and the reader, so it
  // is still there whenever they report.
  FormatNotes notes([&](std::int64_t line, const std::string& text) {
    reading.told.push_back({line, text});
  });
  const auto reader = OpenTable(input, notes, table);
  while (!reader->AtEnd()) {
    TPoiRecord record;
    ClearRecord(record);
    const ReadReport report = reader->Read(record);
    // Messages are flushed before the failure is looked at, so those of the last row are in told
    // even if the loop ends here.
    notes.Flush();
    // A failure leaves before the push, so a half-read row gives neither a line nor a record.
    if (reader->Failure()) break;
    // A row that makes no record is passed over and reading goes on; its line is missing from
    // lines, which stays parallel to records.
    if (report.no_record) continue;
    reading.lines.push_back(report.line);
    reading.records.push_back(record);
  }
  reading.failure = reader->Failure();
  reading.skipped = notes.SkippedCounts();
  reading.replaced = notes.ReplacedCount();
  return reading;
}

// The value input_holds says which optional columns the source of the records may fill: 0 for
// none, kEveryFilledPart for all. The writer gets it as a function to call, not as a number.
std::string WriteTable(const std::vector<TPoiRecord>& records, const TableChoices& table,
                       unsigned input_holds, std::vector<Told>* told = nullptr) {
  std::string bytes;
  {
    // The inner block ends the writer and then its output before bytes is returned, after End and
    // Flush have put everything into the string.
    ByteWriter output(&bytes);
    FormatNotes notes([&](std::int64_t line, const std::string& text) {
      // A caller that gives no vector does not care about messages, and they are dropped.
      if (told != nullptr) told->push_back({line, text});
    });
    const auto writer = KindInfo(TFileKind::fkTable)
                            .open_writer({output, TextEncoding::utf8, notes, &kDefaultRecordChoices,
                                          &table, [input_holds] { return input_holds; }});
    writer->Begin();
    for (const TPoiRecord& record : records) writer->Write(record);
    writer->End();
    output.Flush();
  }
  return bytes;
}

TEST(TableColumns, HeaderNamesInAnyCaseEnglishGermanAndAddr) {
  // Names match whole, in any letter case and with blanks around them. The near misses at the end,
  // "latitud" and the bare prefix "addr:", must give no part, so neither prefixes nor guesses
  // count.
  const struct {
    std::string_view header;  // Windows-1252
    std::optional<TablePart> part;
  } cases[] = {
      {"Name", TablePart::name},
      {"BEZEICHNUNG", TablePart::name},
      {"desc", TablePart::remark},
      {"Beschreibung", TablePart::remark},
      {"Latitude", TablePart::lat},
      {"Breitengrad", TablePart::lat},
      {"Y", TablePart::lat},
      {"lng", TablePart::lon},
      {"L\xC4NGE", TablePart::lon},  // the capital umlaut folds too
      {"Laenge", TablePart::lon},
      {"l\xE4ngengrad", TablePart::lon},
      {"Koordinaten", TablePart::coordinates},
      {"addr:street", TablePart::street},
      {"Stra\xDF"
       "e",
       TablePart::street},
      {"ADDR:HOUSENUMBER", TablePart::house_number},
      {"Nr", TablePart::house_number},
      {"postal_code", TablePart::postcode},
      {"PLZ", TablePart::postcode},
      {"addr:city", TablePart::city},
      {"Stadt", TablePart::city},
      {" lat ", TablePart::lat},  // blanks around the name
      {"text7", TablePart::text7},
      {"X2", TablePart::x2},
      {"Telefon", std::nullopt},
      {"latitud", std::nullopt},
      {"addr:", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PartOfName(c.header), c.part) << c.header;
}

TEST(TableColumns, ChosenColumnsAndWhatIsLeftOut) {
  const std::vector<std::string> header = {"Titel", "GPS_N", "gps_e", "Telefon", "Ort", "Stadt"};
  // Each pair is a part's name and the header name chosen for it. Without the choice, "GPS_N" and
  // "gps_e" would not be known as coordinates.
  const std::vector<std::pair<std::string, std::string>> chosen = {
      {"name", "Titel"}, {"lat", "GPS_N"}, {"lon", "GPS_E"}};  // any letter case
  const auto [layout, error] = LayoutOf(header, chosen);
  ASSERT_TRUE(layout) << error;
  EXPECT_EQ(layout->Of(TablePart::name), 0u);
  EXPECT_EQ(layout->Of(TablePart::lat), 1u);
  EXPECT_EQ(layout->Of(TablePart::lon), 2u);
  EXPECT_EQ(layout->Of(TablePart::city), 4u);  // the first column of a part wins
  // Stadt also names a city, but Ort took that part first, so Stadt is reported as left out just
  // like the unknown Telefon.
  EXPECT_EQ(layout->left_out, (std::vector<std::string>{"Telefon", "Stadt"}));
}

TEST(TableColumns, ATableWithoutCoordinatesIsRefused) {
  // Each case has one reason to be refused, and the error must name it: no coordinates at all,
  // "Breite" (latitude) without a longitude, and a chosen "Titel" that the header lacks although
  // its lat and lon would do.
  const struct {
    std::vector<std::string> header;
    std::vector<std::pair<std::string, std::string>> chosen;
    std::string_view error_part;
  } cases[] = {
      // No coordinate column at all.
      {{"Name", "Ort"}, {}, "names no coordinate columns"},
      // One coordinate alone places nothing.
      {{"Name", "Breite"}, {}, "lat but none for lon"},
      // A chosen column must be there.
      {{"Name", "lat", "lon"}, {{"name", "Titel"}}, "no such column"},
  };
  for (const auto& c : cases) {
    const auto [layout, error] = LayoutOf(c.header, c.chosen);
    EXPECT_FALSE(layout);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

TEST(TableCoordinates, TextsPeopleWrite) {
  using enum CoordinateAxis;
  // 31/60 is 0.51667 and 12/3600 is 0.00333, so the value is 52.52.
  const double dms = 52 + 31.0 / 60 + 12.0 / 3600;
  // Some literals are split after the degree sign because the digits that follow would otherwise
  // be read as part of the hex escape. Where a blank follows, no split is needed.
  const struct {
    std::string_view text;
    CoordinateAxis axis;
    bool decimal_comma;
    std::optional<double> value;
  } cases[] = {
      {"52.52001", latitude, false, ParseNumber("52.52001")},
      {" 52,52001 ", latitude, true, ParseNumber("52.52001")},
      {"1490566", longitude, false, 1490566},  // metres of any system pass as they are
      {"13.4 E", longitude, false, 13.4},
      {"13,4 O", longitude, true, 13.4},  // German Ost
      {"W 13.4", longitude, false, -13.4},
      {"s 33.9", latitude, false, -33.9},
      {"52\xC2\xB0"
       "31'12\"N",
       latitude, false, dms},  // UTF-8 degree sign
      {"52\xB0"
       "31'12\"N",
       latitude, false, dms},  // Windows-1252 degree sign
      {"52\xC2\xB0 31\xE2\x80\xB2 12\xE2\x80\xB3 N", latitude, false, dms},  // primes
      {"52\xC2\xB0"
       "31.2'N",
       latitude, false, 52 + 31.2 / 60},
      {"52 31 12 N", latitude, false, dms},
      {"-52\xC2\xB0"
       "31'12''",
       latitude, false, -dms},  // two apostrophes for seconds
  };
  for (const auto& c : cases) {
    const std::optional<double> value = ParseCoordinateText(c.text, c.axis, c.decimal_comma);
    // An assertion, not an expectation, because the next line reads the value.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    // Degrees, minutes and seconds are summed in floating point, so the last bits may differ from
    // the expected sum.
    EXPECT_NEAR(*value, *c.value, 1e-12) << c.text;
  }
}

TEST(TableCoordinates, TextsThatAreNoCoordinate) {
  using enum CoordinateAxis;
  // Each text breaks one rule that the accepted ones keep. "91 N" is refused while a bare 1490566
  // passes as longitude in the test above: a compass letter says the number is degrees, and then
  // the range holds.
  const struct {
    std::string_view text;
    CoordinateAxis axis;
    bool decimal_comma;
  } cases[] = {
      {"", latitude, false},
      {"abc", latitude, false},
      {"52,5", latitude, false},     // a decimal comma where the delimiter is a comma
      {"1.234,5", latitude, true},   // a thousands separator
      {"13.4 N", longitude, false},  // a latitude's letter
      {"-52 S", latitude, false},    // sign and letter both
      {"91 N", latitude, false},     // beyond the pole
      {"52\xC2\xB0"
       "61'N",
       latitude, false},  // 61 minutes
      {"52\xC2\xB0"
       "31.5'12\"N",
       latitude, false},                   // a fraction before the last part
      {"12'52\xC2\xB0", latitude, false},  // units falling
      {"52 31 12 7 N", latitude, false},   // four parts
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseCoordinateText(c.text, c.axis, c.decimal_comma)) << c.text;
  }
}

TEST(TableCoordinates, OneTextOfBoth) {
  const double lat_dms = 52 + 31.0 / 60 + 12.0 / 3600;
  // 24/60 is 0.4 and 18/3600 is 0.005, together 13.405, the same as the 13° 24.3' written further
  // down.
  const double lon_dms = 13 + 24.0 / 60 + 18.0 / 3600;
  // Values are latitude first, whatever the order in the text. With a decimal comma the commas
  // inside "52,52 13,40" belong to the numbers, and the blank separates them; so "52,52" alone is
  // one number and no pair. Without it the same comma would be the separator.
  const struct {
    std::string_view text;
    bool decimal_comma;
    std::optional<std::pair<double, double>> value;
  } cases[] = {
      {"52.52, 13.40", false, std::pair{52.52, 13.40}},  // as a web map copies it
      {"52.52,13.40", false, std::pair{52.52, 13.40}},
      {"52.52;13.40", false, std::pair{52.52, 13.40}},
      {"52,52 13,40", true, std::pair{52.52, 13.40}},
      {"52,52, 13,40", true, std::pair{52.52, 13.40}},
      {"52\xC2\xB0"
       "31'12\"N 13\xC2\xB0"
       "24'18\"E",
       false, std::pair{lat_dms, lon_dms}},
      {"N 52\xC2\xB0 31.2' E 13\xC2\xB0 24.3'", false, std::pair{52.52, 13.405}},
      {"13.4 E, 52.5 N", false, std::pair{52.5, 13.4}},  // letters put longitude first
      {"52,52", true, std::nullopt},                     // one number with a decimal comma
      {"52.52", false, std::nullopt},
      {"Berlin Mitte", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = ParseCoordinatePair(c.text, c.decimal_comma);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
    // Cases that expect nothing end here, since there is no value to compare.
    if (!c.value) continue;
    EXPECT_NEAR(value->first, c.value->first, 1e-12) << c.text;
    EXPECT_NEAR(value->second, c.value->second, 1e-12) << c.text;
  }
}

TEST(TableRows, DelimiterFromTheHeader) {
  EXPECT_EQ(DelimiterOf("name;lat;lon\n1,2;3,4"), ';');
  EXPECT_EQ(DelimiterOf("name\tlat\tlon"), '\t');
  EXPECT_EQ(DelimiterOf("name|lat|lon"), '|');
  EXPECT_EQ(DelimiterOf("\"a;b\",lat,lon"), ',');  // not inside quotes
  EXPECT_EQ(DelimiterOf("coordinates"), ',');
  EXPECT_EQ(DelimiterOf("\r\n\r\nname;lat;lon"), ';');  // after empty lines
}

TEST(TableReader, GermanExportWithQuotesDecimalCommasAndLineBreaks) {
  // The byte order mark must not stick to "Name", or that column would not be recognized.
  // Semicolons in the header make them the delimiter, which leaves the comma to the numbers.
  // Doubled quotes stand for one quote, and the semicolon and line break inside quotes belong to
  // the remark.
  const Reading reading = ReadTable(
      "\xEF\xBB\xBFName;Bemerkung;Breite;L\xC3\xA4nge;Telefon;Fax\r\n"
      "\"Caf\xC3\xA9 \"\"Zur Post\"\"\";\"Mo-Fr;\r\n8-18 Uhr\";48,137154;11,576124;0;\r\n"
      ";;;;;\r\n"
      "Tor;Mitte;52,516275;13,377704;;\r\n");
  ASSERT_FALSE(reading.failure);
  ASSERT_EQ(reading.records.size(), 2u);
  const TPoiRecord& cafe = reading.records[0];
  EXPECT_EQ(cafe.Name, "Caf\xE9 \"Zur Post\"");
  EXPECT_EQ(cafe.Remark, "Mo-Fr;\r\n8-18 Uhr");
  EXPECT_EQ(cafe.Y, *ParseNumber("48.137154"));
  EXPECT_EQ(cafe.X, *ParseNumber("11.576124"));
  // The table has no header or X2 column, so the record gets the default header and X2 takes over
  // X, compared here bit by bit.
  EXPECT_EQ(cafe.Header, "Dynamic POI");
  EXPECT_EQ(Bits(cafe.X2), Bits(cafe.X));
  // The row after a field with a line break, and an empty row, still has its own line.
  EXPECT_EQ(reading.lines, (std::vector<std::int64_t>{2, 5}));
  ASSERT_FALSE(reading.told.empty());
  EXPECT_EQ(reading.told[0].line, 1);
  // All unknown columns share one message, told at the header's line.
  EXPECT_EQ(reading.told[0].text, "the columns Telefon, Fax have no place in the record: left out");
}

TEST(TableReader, BadRowsAreToldWithTheirLineAndMakeNoRecord) {
  const Reading reading = ReadTable(
      "name,lat,lon\n"
      "\"two\nlines\",52.5,13.4\n"
      "bad,52.5x,13.4\n"
      "short,52.5\n"
      "shifted,Cafe, Bar,52.5,13.4\n"
      "empty,,13.4\n"
      "good,52.5,13.4\n");
  ASSERT_FALSE(reading.failure);
  ASSERT_EQ(reading.records.size(), 2u);
  EXPECT_EQ(reading.lines, (std::vector<std::int64_t>{2, 8}));
  std::vector<std::pair<std::int64_t, std::string>> told;
  // Turned into pairs so that the whole list can be compared at once, order included.
  for (const Told& t : reading.told) told.emplace_back(t.line, t.text);
  const std::string skipped = "a point without valid coordinates is skipped: ";
  EXPECT_EQ(told, (std::vector<std::pair<std::int64_t, std::string>>{
                      {4, skipped + "lat \"52.5x\" is no coordinate"},
                      {5, skipped + "2 fields where the header has 3"},
                      {6, skipped + "5 fields where the header has 3 (a delimiter in a field "
                                    "without quotes?)"},
                      {7, skipped + "lat is empty"},
                  }));
  // Four different messages, but one count: every row lost this way falls under the same reason.
  EXPECT_EQ(reading.skipped,
            (std::vector<std::pair<std::string, std::int64_t>>{{"point without coordinates", 4}}));
}

TEST(TableReader, MalformedTablesEndTheReadingAtTheirLine) {
  const struct {
    std::string_view bytes;
    std::int64_t line;
    std::string_view text_part;
  } cases[] = {
      {"Name;Ort\r\nBerlin;Berlin\r\n", 1, "names no coordinate columns"},
      // Blank lines before the header are passed over; the header's own line is told.
      {"\n\nName,Ort\n", 3, "names no coordinate columns"},
      {"name,lat,lon\na,1,2\n\"open,1,2\nb,3,4\n", 3, "is not closed by the end of the file"},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadTable(c.bytes);
    ASSERT_TRUE(reading.failure) << c.bytes;
    EXPECT_EQ(reading.failure->line, c.line) << c.bytes;
    EXPECT_NE(reading.failure->text.find(c.text_part), std::string::npos) << reading.failure->text;
  }
}

TEST(TableReader, TextEncodings) {
  TableChoices windows1252;
  windows1252.input_encoding = TextEncoding::windows1252;
  // The name stays the same byte because records hold Windows-1252 themselves.
  EXPECT_EQ(ReadTable("name,lat,lon\nM\xFCnchen,48.1,11.6\n", windows1252).records.at(0).Name,
            "M\xFCnchen");
  // The same bytes read as UTF-8, the default: replaced, told, and the other encoding hinted at.
  const Reading utf8 = ReadTable("name,lat,lon\nM\xFCnchen,48.1,11.6\n");
  // A lone \xFC is not valid UTF-8. It becomes one question mark and the row is kept.
  EXPECT_EQ(utf8.records.at(0).Name, "M?nchen");
  EXPECT_EQ(utf8.replaced, 1);
  ASSERT_EQ(utf8.told.size(), 1u);
  EXPECT_NE(utf8.told[0].text.find("--in-encoding windows-1252 may be meant"), std::string::npos);
}

TEST(TableReader, ChosenDelimiterAndColumns) {
  TableChoices choices;
  choices.input_delimiter = '|';
  // The choices are listed in another order than the columns, which must not matter, as they are
  // found by name.
  choices.columns = {{"lat", "GPS_N"}, {"lon", "GPS_E"}, {"name", "Titel"}};
  const Reading reading = ReadTable("Titel|GPS_N|GPS_E\nTor|52.5|13.4\n", choices);
  ASSERT_EQ(reading.records.size(), 1u);
  EXPECT_EQ(reading.records[0].Name, "Tor");
  EXPECT_EQ(reading.records[0].Y, 52.5);
}

TEST(TableWriter, QuotesWhatNeedsItAndWritesOnlyTheColumnsTheInputMayHold) {
  TPoiRecord plain = MakeRecord("Caf\xE9 \"Post\", Bar", 13.40495, 52.52001);
  // The line break is what forces quotes around this field; the name above needs them for its
  // comma and its own quotes, which are doubled.
  plain.Remark = "two\r\nlines";
  TPoiRecord own = MakeRecord("Own", 6.95, 50.94);
  own.Header = "Camping";
  own.X2 = 6.9501;
  std::vector<Told> told;
  // With 0 the four extra columns and the header column are missing from the first line, although
  // the second record has a header and an X2 of its own. Nothing is told about them.
  EXPECT_EQ(WriteTable({plain, own}, kDefaultTableChoices, 0, &told),
            "name,description,lat,lon,street,housenumber,postcode,city\r\n"
            "\"Caf\xC3\xA9 \"\"Post\"\", Bar\",\"two\r\nlines\",52.52001,13.40495,,,,\r\n"
            "Own,,50.94,6.95,,,,\r\n");
  // Where the input may hold them: the header, text7 and text9 as they are, X2
  // and Y2 only where they differ from X and Y.
  EXPECT_EQ(WriteTable({plain, own}, kDefaultTableChoices, kEveryFilledPart),
            "name,description,lat,lon,street,housenumber,postcode,city,header,text7,text9,x2,y2\r\n"
            "\"Caf\xC3\xA9 \"\"Post\"\", Bar\",\"two\r\nlines\",52.52001,13.40495,,,,,Dynamic "
            "POI,,,,\r\n"
            "Own,,50.94,6.95,,,,,Camping,,,6.9501,\r\n");
  EXPECT_TRUE(told.empty());
}

TEST(TableWriter, GermanFormByteOrderMarkAndAnEmptyTable) {
  TableChoices german;
  german.output_delimiter = ';';
  german.byte_order_mark = true;
  // No option for the decimal mark is set: with the semicolon as delimiter the numbers come out
  // with a comma. Neither number then needs quotes.
  EXPECT_EQ(WriteTable({MakeRecord("Tor", 13.377704, 52.516275)}, german, 0),
            "\xEF\xBB\xBFname;description;lat;lon;street;housenumber;postcode;city\r\n"
            "Tor;;52,516275;13,377704;;;;\r\n");
  // The header line is written even without records, so an empty table can still be read as one.
  EXPECT_EQ(WriteTable({}, kDefaultTableChoices, 0),
            "name,description,lat,lon,street,housenumber,postcode,city\r\n");
}

// Any double written reads back to the same bits, in both decimal marks,
// and a record's every field survives.
TEST(TableWriter, EveryFieldReadsBackExactly) {
  // The fixed seed makes a failing record number repeatable from run to run.
  std::mt19937_64 random(16);
  std::uniform_real_distribution<double> degrees(-180, 180);
  std::vector<TPoiRecord> records;
  for (int i = 0; i < 20000; ++i) {
    // Halving the second value keeps Y between -90 and 90.
    TPoiRecord record = MakeRecord("n" + std::to_string(i), degrees(random), degrees(random) / 2);
    if (i % 3 == 0) record.X = std::round(record.X * 1e5) / 1e5;  // a device file's numbers
    // Odd records get an X2 of their own, even ones repeat X; Y2 equals Y in every fifth. So both
    // forms are covered, the filled column and the empty one that stands for the same value.
    record.X2 = i % 2 ? degrees(random) : record.X;
    record.Y2 = i % 5 ? degrees(random) : record.Y;
    // X, X2 and Y2 may have changed since MakeRecord, so their shown values are set again. Y has
    // not, and ShownY is left alone.
    record.ShownX = {true, record.X};
    record.ShownX2 = {true, record.X2};
    record.ShownY2 = {true, record.Y2};
    // Every seventh header is empty and must come back empty, not as the default that a table
    // without this column would give.
    record.Header = i % 7 ? "Dynamic POI" : "";
    record.Text7 = "seven;\"7\"";
    record.Text9 = "\x80\x81";  // the euro sign and an undefined byte
    record.Street =
        "Stra\xDF"
        "e";
    record.HouseNumber = "1a";
    record.PostCode = "01067";
    // The tab and the blank at the ends must survive, so field texts may not be trimmed; with a
    // tab as delimiter the field also needs quotes.
    record.City = "\tCity ";
    record.Remark = "a\nb";
    records.push_back(record);
  }
  for (const char delimiter : {',', ';', '\t'}) {
    // The delimiter is set for writing only. Reading starts from default choices and has to find
    // it in the header.
    TableChoices choices;
    choices.output_delimiter = delimiter;
    // All optional columns are asked for, since a header, text7, text9, x2 or y2 left out could
    // not be read back.
    const std::string written = WriteTable(records, choices, kEveryFilledPart);
    const Reading reading = ReadTable(written);
    ASSERT_FALSE(reading.failure);
    ASSERT_EQ(reading.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      ExpectSameRecord(records[i], reading.records[i]);
      // Stops at the first record that differs, naming it, where otherwise thousands of similar
      // failures could follow.
      if (testing::Test::HasFailure()) FAIL() << "record " << i << " with " << delimiter;
    }
  }
}

}  // namespace
