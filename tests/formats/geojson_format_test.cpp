/*
 * Runs GeoJSON through the writer and the reader and compares the result with expected bytes,
 * records, skip counts and messages. The helpers at the top choose plain GeoJSON or the sequence
 * form by one flag and pass the work to the shared ReadAll and WriteAll. Writer tests fix the
 * output exactly, round trips feed written text straight back, and reader tests take foreign or
 * damaged input from fixtures or build it in place. A skipped feature or a replaced character lets
 * the reading go on; a failure ends it but leaves the records read before.
 */
#include "formats/exchange/geojson/geojson_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "formats/exchange_kinds_support.h"
#include "support/files.h"

namespace {

TFileKind KindOf(bool sequence) {
  return sequence ? TFileKind::fkGeoJsonSeq : TFileKind::fkGeoJson;
}

// The TFileKind as first argument selects the overload that takes a kind, so this call does not
// come back to itself. Tests that need ReadOptions call that overload directly.
Reading ReadAll(std::string_view bytes, bool sequence = false) {
  return ReadAll(KindOf(sequence), bytes);
}

std::string WriteAll(const std::vector<TPoiRecord>& records, bool sequence = false,
                     std::vector<Told>* told = nullptr) {
  return WriteAll(KindOf(sequence), records, told);
}

std::string Fixture(const std::string& name) {
  // The folder macro has to expand to a string literal, since it is joined with the slash by
  // literal concatenation.
  return ReadWholeFile(std::string(POICONV_GEOJSON_FIXTURES "/") + name);
}

// --- Writing -------------------------------------------------------------------

TEST(GeoJsonWriterTest, WritesOneFeatureALineWithTheTextsThatAreThere) {
  TPoiRecord berlin = MakeRecord("Berlin", 13.40495, 52.52001);
  berlin.Remark = "Mitte";
  berlin.Street = "Unter den Linden";
  berlin.HouseNumber = "1";
  berlin.PostCode = "10117";
  berlin.City = "K\xF6ln \"Dom\"";  // Windows-1252 text becomes UTF-8, escaped
  // The name is one space, not empty, so it must be written; the empty remark and address texts of
  // this record must leave no member behind.
  TPoiRecord dat = MakeRecord(" ", -0.5, 1e-7);
  dat.Header = "Camping";
  dat.Text7 = " ";
  // Only X2 is moved away from X. The expected text therefore has poiconv:x2 but no poiconv:y2, as
  // a second coordinate equal to its first is left out.
  dat.X2 = 6.9501;
  // The two UTF-8 bytes of the ö stand in an ordinary literal between raw ones, because a raw
  // string would keep the backslashes as text.
  const std::string feature_1 =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[13.40495,52.52001]},)"
      R"("properties":{"name":"Berlin","description":"Mitte","addr:street":"Unter den Linden",)"
      R"("addr:housenumber":"1","addr:postcode":"10117","addr:city":"K)"
      "\xC3\xB6"
      R"(ln \"Dom\""}})";
  const std::string feature_2 =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[-0.5,1e-07]},)"
      R"("properties":{"name":" ","poiconv:header":"Camping","poiconv:text7":" ",)"
      R"("poiconv:x2":6.9501}})";
  // The comma belongs to the gap between two features and the line break before the closing
  // bracket is written in any case, so one feature gives no comma and none at all gives "[\n]}".
  EXPECT_EQ(WriteAll({berlin, dat}), "{\"type\":\"FeatureCollection\",\"features\":[\n" +
                                         feature_1 + ",\n" + feature_2 + "\n]}\n");
  // The sequence form has the same feature texts without the frame and commas, each ended by a
  // line feed and none led by a record separator.
  EXPECT_EQ(WriteAll({berlin, dat}, true), feature_1 + "\n" + feature_2 + "\n");
}

TEST(GeoJsonWriterTest, NoRecordsGiveAValidEmptyOutput) {
  EXPECT_EQ(WriteAll({}), "{\"type\":\"FeatureCollection\",\"features\":[\n]}\n");
  EXPECT_EQ(WriteAll({}, true), "");
  EXPECT_TRUE(ReadAll(WriteAll({})).records.empty());
  EXPECT_FALSE(ReadAll(WriteAll({})).failure);
  // Input with nothing but white space or a byte order mark counts as empty, not as cut off: no
  // record and no failure. A text that has begun, such as an opened features array, does fail when
  // it ends early.
  for (const char* empty : {"", " \n", "\xEF\xBB\xBF"}) {
    const Reading read = ReadAll(empty);
    EXPECT_TRUE(read.records.empty());
    EXPECT_FALSE(read.failure) << empty;
  }
}

TEST(GeoJsonWriterTest, CoordinatesThatAreNoDegreesAreWrittenAsTheCheckSays) {
  TPoiRecord nan = MakeRecord("a", std::numeric_limits<double>::quiet_NaN(), 1);
  const std::string written = WriteAll({nan});
  // The NaN becomes 0 while the valid 1 beside it stays. The match runs on to the closing braces
  // to show that no poiconv:x2 follows the name; NaN is unequal even to itself, so a plain
  // comparison of X2 with X could let one in.
  EXPECT_NE(written.find(R"("coordinates":[0,1]},"properties":{"name":"a"}})"), std::string::npos);
}

// --- Round trips -----------------------------------------------------------------

TEST(GeoJsonRoundTripTest, EveryByteOfEveryTextComesBack) {
  std::vector<TPoiRecord> records;
  // Byte 0 is left out because the reader turns U+0000 into '?', so it could not come back. The
  // range includes the line feed and 0x1E, which would split a sequence if they were written
  // unescaped, and bytes to which Windows-1252 gives no character.
  for (int byte = 1; byte < 256; ++byte) {
    TPoiRecord record = MakeRecord("", 1, 2);
    const std::string text = "<" + std::string(1, static_cast<char>(byte)) + ">&'";
    for (std::string* field :
         {&record.Header, &record.Name, &record.Remark, &record.HouseNumber, &record.Street,
          &record.City, &record.Text7, &record.PostCode, &record.Text9}) {
      *field = text;
    }
    records.push_back(record);
  }
  for (bool sequence : {false, true}) {
    const Reading read = ReadAll(WriteAll(records, sequence), sequence);
    // This must stop the test on a mismatch, since the loop below indexes both vectors by the same
    // position.
    ASSERT_EQ(read.records.size(), records.size());
    for (std::size_t at = 0; at < records.size(); ++at) {
      ExpectSameRecord(records[at], read.records[at]);
    }
    // Comparing the texts alone would not catch a '?' that came from a replacement where a '?' was
    // expected; the count shows that none took place.
    EXPECT_EQ(read.replaced, 0);
  }
}

TEST(GeoJsonRoundTripTest, EveryDoubleComesBackBitForBit) {
  // The fixed seed gives the same numbers in every run, so a failing record can be found again.
  std::mt19937_64 random(7);
  std::vector<TPoiRecord> records;
  for (int at = 0; at < 2000; ++at) {
    double values[4];
    for (double& value : values) {
      do {
        // Random bits rather than a range of degrees reach tiny, huge and subnormal values.
        // Patterns for infinity and NaN are drawn again, as JSON has no number for them.
        value = std::bit_cast<double>(random());
      } while (!std::isfinite(value));
    }
    TPoiRecord record = MakeRecord("p", values[0], values[1]);
    // Every other record gets second coordinates of its own; the rest keep those of MakeRecord, so
    // both the written and the left-out form are read back.
    if (at % 2 == 0) {
      record.X2 = values[2];
      record.Y2 = values[3];
    }
    records.push_back(record);
  }
  records.push_back(MakeRecord("signed zero", -0.0, 0.0));
  records.push_back(MakeRecord("second signed zero", 0.0, 0.0));
  // 0.0 == -0.0 is true, so a writer that compared Y2 with Y by value would leave this one out and
  // the reader would fill in 0.0, losing the sign.
  records.back().Y2 = -0.0;
  const Reading read = ReadAll(WriteAll(records));
  ASSERT_EQ(read.records.size(), records.size());
  for (std::size_t at = 0; at < records.size(); ++at) {
    ExpectSameRecord(records[at], read.records[at]);
  }
}

TEST(GeoJsonRoundTripTest, HeaderAndSecondCoordinatesFollowTheirDefaults) {
  TPoiRecord empty_header = MakeRecord("a", 1, 2);
  empty_header.Header.clear();  // a DAT text can be empty; only the default is left out
  const Reading read = ReadAll(WriteAll({empty_header, MakeRecord("b", 3, 4)}));
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].Header, "");
  EXPECT_EQ(read.records[1].Header, "Dynamic POI");
  // These values come from the reader's defaults: the writer leaves out a second coordinate that
  // equals the first, and X is 3. The Shown fields have to be filled along with the numbers.
  EXPECT_EQ(read.records[1].X2, 3);
  EXPECT_TRUE(read.records[1].ShownX2.shown);
  EXPECT_EQ(read.records[1].ShownY.value, 4);
}

// --- Reading what others write ---------------------------------------------------

TEST(GeoJsonReaderTest, AnExportFromAMapDatabaseGivesItsPoints) {
  // The form a conversion of an OpenStreetMap query writes: foreign members
  // first, properties before the geometry, numbers and nested values among
  // the properties, an id beside them.
  const std::string document = Fixture("osm_export.geojson");
  const Reading read = ReadAll(document);
  // The text after << is evaluated only when the check fails, so failure is dereferenced only if
  // there is one. The same holds for the told[0] messages further down.
  ASSERT_FALSE(read.failure) << read.failure->text;
  ASSERT_EQ(read.records.size(), 2u);
  TPoiRecord cafe = MakeRecord("Caf\xE9 Einstein", 13.3889, 52.5170);
  cafe.Street = "Unter den Linden";
  cafe.HouseNumber = "42";
  cafe.PostCode = "10117";
  cafe.City = "Berlin";
  ExpectSameRecord(cafe, read.records[0]);
  TPoiRecord dom = MakeRecord("Dom", 6.9583, 50.9413);
  dom.HouseNumber = "1.50";  // a number keeps its text
  dom.Street = "Domkloster";
  ExpectSameRecord(dom, read.records[1]);
  EXPECT_EQ(read.lines, (std::vector<std::int64_t>{24, 34}));
  // Without options the default for areas applies, so the Polygon gives no record but is counted
  // under its type.
  EXPECT_EQ(read.skipped, (std::vector<std::pair<std::string, std::int64_t>>{{"Polygon", 1}}));
}

TEST(GeoJsonReaderTest, FeaturesWithoutAPointAreSkippedAndCounted) {
  const std::string document = Fixture("skipped_features.geojson");
  const Reading read = ReadAll(document);
  ASSERT_FALSE(read.failure) << read.failure->text;
  ASSERT_EQ(read.records.size(), 3u);
  ExpectSameRecord(MakeRecord("m", 1, 2), read.records[0]);  // one record per point of a MultiPoint
  ExpectSameRecord(MakeRecord("m", 5, 6), read.records[1]);
  ExpectSameRecord(MakeRecord("", 8, 9), read.records[2]);
  // The pairs are compared in order as well as by content, with larger counts ahead of smaller
  // ones here.
  EXPECT_EQ(read.skipped,
            (std::vector<std::pair<std::string, std::int64_t>>{{"point without coordinates", 3},
                                                               {"feature without geometry", 2},
                                                               {"LineString", 1},
                                                               {"GeometryCollection", 1},
                                                               {"unknown geometry", 1},
                                                               {"object that is no Feature", 1}}));
  // Three messages stand against nine skipped things in the counts above, so being counted does
  // not imply being told.
  ASSERT_EQ(read.told.size(), 3u);
  EXPECT_EQ(read.told[0].line, 2);
  EXPECT_EQ(read.told[0].text, "a point without valid coordinates is skipped");
  EXPECT_EQ(read.told[2].line, 7);
}

// --areas point: a Polygon or MultiPolygon is one POI on its area; skip (the
// default) counts it as before.
TEST(GeoJsonReaderTest, AreasGiveAPointOnTheirGroundOrAreSkipped) {
  // For the U, the area is 9 - 2 = 7 and the moment in y is 13.5 - 4 = 9.5, which gives y = 9.5/7.
  // At that height the outline is crossed at x = 0, 1, 2 and 3; the stretches 0 to 1 and 2 to 3
  // are equally wide, the first is taken and its middle is 0.5. The square with the hole works the
  // same way at y = 2.
  const struct {
    std::string geometry;
    double x, y;       // with --areas point, when a record is made
    // An empty text means that a record is expected. Otherwise x and y are placeholders that no
    // check looks at.
    std::string told;  // with --areas point, when none is
  } cases[] = {
      // A U: the centroid (1.5, 9.5/7) lies in the notch; the widest stretch
      // through it is its left arm.
      {R"({"type":"Polygon","coordinates":[[[0,0],[3,0],[3,3],[2,3],[2,1],[1,1],[1,3],[0,3],
        [0,0]]]})",
       0.5, 9.5 / 7, ""},
      // A square around a hole: the centroid lies in the hole.
      {R"({"type":"Polygon","coordinates":[[[0,0],[4,0],[4,4],[0,4],[0,0]],
        [[1,1],[3,1],[3,3],[1,3],[1,1]]]})",
       0.5, 2, ""},
      // A convex ring, open at its end, with heights: its centroid.
      {R"({"type":"Polygon","coordinates":[[[6,50,1],[8,50,1],[8,52,1],[6,52,1]]]})", 7, 51, ""},
      // The largest polygon gives the point, holes taken away: 25 beats 36 - 16.
      {R"({"type":"MultiPolygon","coordinates":[[[[10,10],[11,10],[11,11],[10,11],[10,10]]],
        [[[20,20],[26,20],[26,26],[20,26],[20,20]],[[21,21],[25,21],[25,25],[21,25],[21,21]]],
        [[[30,30],[35,30],[35,35],[30,35],[30,30]]]]})",
       32.5, 32.5, ""},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,0]]]})", 0, 0,
       "a point without valid coordinates is skipped: a ring of fewer than 4 positions"},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1e999],[0,0]]]})", 0, 0,
       "a point without valid coordinates is skipped: 1e999 is out of range"},
      {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,"1"],[0,0]]]})", 0, 0,
       "a point without valid coordinates is skipped: an area whose rings are not arrays of "
       "positions"},
      {R"({"type":"Polygon","coordinates":[]})", 0, 0,
       "a point without valid coordinates is skipped: an area without rings"},
      // The type must come first: the rings are not kept before it is known.
      {R"({"coordinates":[[[0,0],[1,0],[1,1],[0,0]]],"type":"Polygon"})", 0, 0,
       "a point without valid coordinates is skipped: an area without rings"},
  };
  ReadOptions points;
  points.areas = AreaChoice::point;
  for (const auto& c : cases) {
    const std::string document =
        R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":)" + c.geometry +
        R"(,"properties":{"name":"Area"}}]})";
    // The longer name is searched for because "Polygon" is also part of "MultiPolygon" and would
    // be found in both.
    const std::string type =
        c.geometry.find("MultiPolygon") == std::string::npos ? "Polygon" : "MultiPolygon";
    // The same document is read twice: first with the default, where even a broken ring is merely
    // counted under its type, then with the point option, where the rings are examined.
    const Reading skipped = ReadAll(TFileKind::fkGeoJson, document);
    EXPECT_TRUE(skipped.records.empty()) << c.geometry;
    EXPECT_EQ(skipped.skipped, (std::vector<std::pair<std::string, std::int64_t>>{{type, 1}}));
    const Reading read = ReadAll(TFileKind::fkGeoJson, document, points);
    ASSERT_FALSE(read.failure) << read.failure->text;
    if (!c.told.empty()) {
      EXPECT_TRUE(read.records.empty()) << c.geometry;
      ASSERT_FALSE(read.told.empty()) << c.geometry;  // then what the input held instead
      EXPECT_EQ(read.told[0].text, c.told);
      continue;
    }
    ASSERT_EQ(read.records.size(), 1u) << c.geometry;
    EXPECT_TRUE(read.told.empty()) << read.told[0].text;
    EXPECT_EQ(read.records[0].Name, "Area");
    // The result is calculated and 9.5/7 has no exact double, so a small tolerance replaces
    // equality.
    EXPECT_NEAR(read.records[0].X, c.x, 1e-12) << c.geometry;
    EXPECT_NEAR(read.records[0].Y, c.y, 1e-12) << c.geometry;
  }
}

TEST(GeoJsonReaderTest, ALoneFeatureIsOneRecordWhateverItsMemberOrder) {
  const Reading read = ReadAll(Fixture("lone_feature.json"));
  ASSERT_EQ(read.records.size(), 1u);
  TPoiRecord expected = MakeRecord("", 1.5, -2.5);
  expected.Street = "Neu";  // the address key wins over the plain one, before or after it
  expected.City = "C";
  ExpectSameRecord(expected, read.records[0]);
}

TEST(GeoJsonReaderTest, SequencesAreReadWithOrWithoutRecordSeparators) {
  const std::string feature =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"name":"a"}})";
  // The forms are line feeds alone, separators with line feeds, separators alone, and CRLF with a
  // blank line between. In the third, nothing but 0x1E marks where the second text starts.
  for (const std::string& sequence :
       {feature + "\n" + feature + "\n", "\x1E" + feature + "\n\x1E" + feature + "\n",
        "\x1E" + feature + "\x1E" + feature, feature + "\r\n\r\n" + feature}) {
    const Reading read = ReadAll(sequence, true);
    EXPECT_FALSE(read.failure) << read.failure->text;
    EXPECT_EQ(read.records.size(), 2u) << sequence;
  }
  const Reading fixture = ReadAll(Fixture("rs_sequence.geojsons"), true);
  EXPECT_EQ(fixture.records.size(), 3u);
  EXPECT_EQ(fixture.lines, (std::vector<std::int64_t>{1, 2, 3}));
  const Reading lines = ReadAll(Fixture("lines.geojsonl"), true);
  ASSERT_EQ(lines.records.size(), 3u);
  EXPECT_EQ(lines.records[1].Name, "Tor \"A\" & <B>");
  EXPECT_EQ(lines.records[1].Remark, "tab\there\x01");
  EXPECT_EQ(lines.records[1].Header, "");
  EXPECT_EQ(lines.records[1].X2, 1e-7);
  EXPECT_EQ(lines.records[2].Name, "false");
  EXPECT_EQ(lines.records[2].HouseNumber, "12");
  // A latitude of 100 lies beyond the pole and is still kept as read; the reader does not limit
  // coordinates to degrees.
  EXPECT_EQ(lines.records[2].Y, 100);
  EXPECT_TRUE(ReadAll("", true).records.empty());
  // Separators and blank lines with no text between them make no record.
  EXPECT_TRUE(ReadAll("\n\x1E\n", true).records.empty());
}

// Texts that other programs write, each read rather than refused or lost.
TEST(GeoJsonReaderTest, BareGeometriesStrayMembersAndNullFeaturesAreRead) {
  using Counts = std::vector<std::pair<std::string, std::int64_t>>;
  const std::string point =
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{}})";
  // The told member is the number of messages. Skips need not raise it: the collection with two
  // nulls and two other members that are no objects still gives its point and tells nothing. The
  // point with a single coordinate gives two messages, one for the skip and one for the missing
  // records.
  const struct {
    std::string document;
    std::vector<double> xs;  // of the records read
    Counts skipped;
    std::size_t told;
  } cases[] = {
      // A bare geometry, in any member order.
      {R"({"type":"Point","coordinates":[1,2]})", {1}, {}, 0},
      {R"({"coordinates":[[1,2],[3,4]],"bbox":[1,2,3,4],"type":"MultiPoint"})", {1, 3}, {}, 0},
      // No record: what was held instead is told at the end, too.
      {R"({"type":"LineString","coordinates":[[1,2],[3,4]]})", {}, {{"LineString", 1}}, 1},
      {R"({"type":"Point","coordinates":[1]})", {}, {{"point without coordinates", 1}}, 2},
      // One bad member of features costs only itself.
      {R"({"type":"FeatureCollection","features":[null,)" + point + R"(,1,"x",null]})",
       {1},
       {{"null in features", 2}, {"member of features that is no object", 2}},
       0},
      // A Feature with a stray "features" member: read, with what that holds.
      {R"({"type":"Feature","geometry":{"type":"Point","coordinates":[5,6]},"features":[]})",
       {5},
       {},
       1},
      {R"({"type":"Feature","features":[)" + point +
           R"(],"geometry":{"type":"Point","coordinates":[5,6]}})",
       {1, 5},
       {},
       1},
      // RS-led texts in a file taken for plain GeoJSON.
      {"\x1E" + point + "\n\x1E" + point + "\n", {1, 1}, {}, 0},
      {"\x1E{\"type\":\"Point\",\"coordinates\":[7,8]}", {7}, {}, 0},
  };
  for (const auto& c : cases) {
    const Reading read = ReadAll(c.document);
    ASSERT_FALSE(read.failure) << c.document << ": " << read.failure->text;
    std::vector<double> xs;
    for (const TPoiRecord& record : read.records) xs.push_back(record.X);
    // The order matters: where "features" stands before the geometry, the inner point 1 comes out
    // ahead of 5, the Feature's own.
    EXPECT_EQ(xs, c.xs) << c.document;
    EXPECT_EQ(read.skipped, c.skipped) << c.document;
    EXPECT_EQ(read.told.size(), c.told) << c.document;
  }
  // The third number is a height, for which a record has no field, so the result equals a record
  // made from the first two.
  const Reading bare = ReadAll(R"({"type":"Point","coordinates":[1.5,-2.5,100]})");
  ASSERT_EQ(bare.records.size(), 1u);
  ExpectSameRecord(MakeRecord("", 1.5, -2.5), bare.records[0]);
  // The table above compares only how many messages there are, so this document is read once more
  // for the wording.
  const Reading stray = ReadAll(
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[5,6]},"features":[]})");
  ASSERT_EQ(stray.told.size(), 1u);
  EXPECT_EQ(stray.told[0].text,
            "a Feature holds a member \"features\": the Feature is read, and the features in it");
  EXPECT_EQ(
      ReadAll("\x1E{\"type\":\"Point\",\"coordinates\":[7,8]}\n\x1E" + point, true).records.size(),
      2u);
}

TEST(GeoJsonReaderTest, TextsTheCodePageCannotHoldAreReplacedAndTold) {
  const std::string document =
      "\xEF\xBB\xBF{\"type\":\"FeatureCollection\",\"features\":[\n"
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},)"
      "\"properties\":{\"name\":\"\xE4\xB8\xAD \\u20ac\",\"description\":\"a\xFFz\"}}\n]}";
  const Reading read = ReadAll(document);
  ASSERT_EQ(read.records.size(), 1u);
  // The CJK character has no place in Windows-1252 and becomes '?', while the escaped euro sign
  // has one, the byte 0x80.
  EXPECT_EQ(read.records[0].Name, "? \x80");
  EXPECT_EQ(read.records[0].Remark, "a?z");
  EXPECT_EQ(read.replaced, 2);
  ASSERT_EQ(read.told.size(), 2u);
  EXPECT_EQ(read.told[0].line, 2);
  // The byte number counts from 1 and includes the three bytes of the byte order mark and the
  // whole first line. The invalid byte is told in full although the CJK character was replaced
  // earlier in the same line.
  EXPECT_EQ(read.told[0].text, "invalid UTF-8 at byte 161 of the file, read as '?'");
  EXPECT_EQ(read.told[1].line, 2);  // the second in the line, told as a count
  EXPECT_EQ(read.told[1].text, "1 more character replaced in the line");
}

// Valid JSON that a record cannot hold: told, and the file read on.
TEST(GeoJsonReaderTest, EscapesAndNumbersARecordCannotHoldAreToldAndTheFileGoesOn) {
  const auto feature = [](std::string_view coordinates, std::string_view properties) {
    return R"({"type":"Feature","geometry":{"type":"Point","coordinates":[)" +
           std::string(coordinates) + R"(]},"properties":{)" + std::string(properties) + "}}";
  };
  // An integer of 400 digits lies far above the largest double, about 1.8e308, without having an
  // exponent that gives it away.
  const std::string huge_integer(400, '7');
  // The cases keep only a pointer into this string, so it has to outlive them and stay unchanged.
  const std::string huge_told =
      "a point without valid coordinates is skipped: " + huge_integer + " is out of range";
  const struct {
    std::string feature;
    // The null pointer is kept apart from "", which stands for a record whose name is empty, as in
    // the case with poiconv:x2.
    const char* name;  // of the one record; nullptr for none
    const char* told;
  } cases[] = {
      {feature("1,2", R"("name":"a\u0000b")"), "a?b",
       "U+0000 cannot be held in a text, read as '?'"},
      {feature("1,2", R"("name":"x\ud800y")"), "x?y",
       "the lone surrogate \\ud800 is no character, read as '?'"},
      {feature("1,2", R"("name":"\uDBFF\u0041")"), "?A",
       "the lone surrogate \\udbff is no character, read as '?'"},
      {feature("1,2", R"("name":"\udc00")"), "?",
       "the lone surrogate \\udc00 is no character, read as '?'"},
      {feature("1e400,2", R"("name":"n")"), nullptr,
       "a point without valid coordinates is skipped: 1e400 is out of range"},
      {feature("1,-1e-400", R"("name":"n")"), nullptr,
       "a point without valid coordinates is skipped: -1e-400 is out of range"},
      {feature(huge_integer + ",2", ""), nullptr, huge_told.c_str()},
      // A number in a text is its text, whatever its size.
      {feature("1,2", R"("name":1E+400)"), "1E+400", nullptr},
      {feature("1,2", R"("poiconv:x2":1e400)"), "",
       "poiconv:x2 1e400 is out of range; X stands in for it"},
  };
  for (const auto& c : cases) {
    // Alone, in a collection before a good Feature, and in a sequence.
    for (const std::string& document : {c.feature,
                                        "{\"type\":\"FeatureCollection\",\"features\":[\n" +
                                            c.feature + ",\n" + feature("5,6", "") + "]}",
                                        "\x1E" + c.feature + "\n\x1E" + feature("5,6", "")}) {
      // The leading separator of the third form decides that it is read as a sequence.
      const Reading read = ReadAll(document, document.starts_with('\x1E'));
      ASSERT_FALSE(read.failure) << document << ": " << read.failure->text;
      // The good Feature adds one record to two of the three forms. For 1e400 this gives no record
      // and two messages when alone, but one record and one message in the collection.
      const std::size_t extra = document == c.feature ? 0 : 1;
      ASSERT_EQ(read.records.size(), (c.name != nullptr ? 1u : 0u) + extra) << document;
      if (c.name != nullptr) {
        EXPECT_EQ(read.records[0].Name, c.name) << document;
      }
      if (!read.records.empty()) {
        // The last record shows that reading went on: it must be the good Feature at 5, or the
        // tested one at 1 when that stands alone.
        EXPECT_EQ(read.records.back().X, extra == 1 ? 5 : 1) << document;
      }
      // With no record, what the input held instead is told last.
      ASSERT_EQ(read.told.size(), (c.told != nullptr ? 1u : 0u) + (read.records.empty() ? 1u : 0u))
          << document;
      if (c.told != nullptr) {
        EXPECT_EQ(read.told[0].text, c.told);
      }
    }
  }
  // Each bad number costs a parse of its Feature again: a Feature of very many is refused.
  std::string many;
  // The members p0 to p149 fill no field of a record, yet their numbers count towards the refusal.
  // Each ends in a comma, so a further member has to follow.
  for (int i = 0; i < 150; ++i) many += "\"p" + std::to_string(i) + "\":1e999,";
  const Reading refused = ReadAll(feature("1,2", many + R"("name":"n")"));
  // Here the whole reading fails, whereas a single number out of range is told and passed over.
  ASSERT_TRUE(refused.failure);
  EXPECT_EQ(refused.failure->text, "Number too big to be stored in double");
}

TEST(GeoJsonReaderTest, MalformedDocumentsFailWithLineAndColumn) {
  struct Case {
    std::string_view document;
    std::int64_t line;
    // Counted from 1. An error points at the first character that does not fit, after any white
    // space; if the text just ends, it points one past the last character, so the 13 characters of
    // {"features":[ give column 14.
    std::int64_t column;
    std::string_view text;
    std::size_t records;  // read before the failure
  };
  // The last document holds a zero byte and therefore states its length of 16; made from the bare
  // literal, the view would end before that byte.
  const Case cases[] = {
      // A comma missing between two Features.
      {"{\"features\":[\n{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,"
       "2]}}\n"
       "{\"type\":\"Feature\"}]}",
       3, 1, "Missing a comma or ']' after an array element", 1},
      // Cut off inside a Feature.
      {"{\"features\":[{\"type\":\"Feature\",\"geometry\":{\"type\":\"Poi", 1, 55,
       "Missing a closing quotation mark in string", 0},
      // Cut off between Features.
      {"{\"features\":[", 1, 14, "the document ends before it is complete", 0},
      {"{\"features\":[{}", 1, 16, "Missing a comma or ']' after an array element", 0},
      {"{\"type\":\"FeatureCollection\" \"features\":[]}", 1, 29,
       "Missing a comma or '}' after an object member", 0},
      {"{\"type\" \"Feature\"}", 1, 9, "Missing a colon after a name of object member", 0},
      {"{\"type\":\"Feature\",}", 1, 19, "Missing a name for object member", 0},
      {"[{\"type\":\"Feature\"}]", 1, 1, "a GeoJSON text is an object", 0},
      {"{\"type\":\"FeatureCollection\",\"features\":[]}\n{\"type\":\"Feature\"}", 2, 1,
       "a second JSON text after the first: --from geojsonseq may be meant", 0},
      {"{\"features\":[]} x", 1, 17, "The document root must not be followed by other values", 0},
      {"{\"features\":[{\"properties\":{\"a\":\"\\x\"}}]}", 1, 34,
       "Invalid escape character in string", 0},
      {std::string_view("{\"features\":[\0]}", 16), 1, 14, "Invalid value", 0},
  };
  for (const Case& c : cases) {
    const Reading read = ReadAll(c.document);
    ASSERT_TRUE(read.failure) << c.document;
    EXPECT_EQ(read.failure->text, c.text) << c.document;
    EXPECT_EQ(read.failure->line, c.line) << c.document;
    EXPECT_EQ(read.failure->column, c.column) << c.document;
    // In the first case the Feature ahead of the missing comma has already been delivered and
    // stays delivered.
    EXPECT_EQ(read.records.size(), c.records) << c.document;
  }
}

TEST(GeoJsonReaderTest, DeepNestingIsPassedOverWithoutRecursion) {
  // At this depth a reader that called itself for each bracket would be likely to run out of
  // stack.
  const int depth = 100000;
  const std::string nested = std::string(depth, '[') + std::string(depth, ']');
  const Reading deep = ReadAll(
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"x":)" +
      nested + "}}");
  EXPECT_FALSE(deep.failure);
  EXPECT_EQ(deep.records.size(), 1u);
  // The nested value now comes before the geometry and a second Feature follows, so passing over
  // it must end at exactly the right bracket for both points to be found.
  const Reading deep_in_collection = ReadAll(
      R"({"features":[{"type":"Feature","properties":{"x":)" + nested +
      R"(},"geometry":{"type":"Point","coordinates":[1,2]}},{"type":"Feature","properties":{},)"
      R"("geometry":{"type":"Point","coordinates":[3,4]}}]})");
  EXPECT_FALSE(deep_in_collection.failure);
  EXPECT_EQ(deep_in_collection.records.size(), 2u);
  const Reading unclosed = ReadAll("{\"features\":" + std::string(depth, '['));
  ASSERT_TRUE(unclosed.failure);
  // {"features": takes 12 characters, the brackets take depth more, and the error lies one past
  // the end.
  EXPECT_EQ(unclosed.failure->column, depth + 13);
}

}  // namespace
