/*
 * Checks KML in both directions: records written to exact bytes, and hand-made documents read back
 * into records, skip counts and messages with line numbers. Plain KML goes to ReadAll as text,
 * while KMZ archives are built with libzip in a scratch folder by WriteKmz and opened from disk by
 * ReadFile. The archive tests cover which entry is read, how bad archives fail, and the limit on
 * unzipped bytes. That limit comes from the environment variable POICONV_KMZ_LIMIT, which is
 * shared by the whole process, so the test that sets it also removes it.
 */
#include "formats/exchange/xml/kml_format.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "formats/exchange_kinds_support.h"
#include "support/files.h"

namespace {

constexpr TFileKind kKml = TFileKind::fkKml;

constexpr std::string_view kStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:poiconv=\"urn:poiconv:poi:1\">\n"
    "<Document>\n";

TEST(KmlFormatTest, WritesAPlacemarkALineWithAnAddressForPeople) {
  TPoiRecord berlin = MakeRecord("Berlin", 13.404954, 52.520007);
  berlin.Remark = "Mitte";
  berlin.Street = "Unter den Linden";
  berlin.HouseNumber = "1";
  berlin.PostCode = "10117";
  berlin.City = "Berlin";
  TPoiRecord city_only = MakeRecord("B", 1, 2);
  // Record texts are Windows-1252, where \xF6 is one byte; the expected KML has the UTF-8 pair
  // \xC3\xB6 in its place.
  city_only.City = "K\xF6ln";
  TPoiRecord dat = MakeRecord("", -0.5, 0.25);
  // An empty header and a Y2 of 7 beside a Y of 0.25 have no KML element of their own, so they are
  // expected as poiconv:header and poiconv:y2. The other two records leave these at what
  // MakeRecord gives and get neither element. The empty name leaves out the name element
  // altogether.
  dat.Header = "";
  dat.Y2 = 7;
  EXPECT_EQ(WriteAll(kKml, {berlin, city_only, dat}),
            std::string(kStart) +
                "<Placemark><name>Berlin</name><address>Unter den Linden 1, 10117 Berlin</address>"
                "<description>Mitte</description><ExtendedData><Data name=\"street\"><value>Unter "
                "den Linden</value></Data><Data name=\"housenumber\"><value>1</value></Data><Data "
                "name=\"postcode\"><value>10117</value></Data><Data name=\"city\"><value>Berlin"
                "</value></Data></ExtendedData><Point><coordinates>13.404954,52.520007"
                "</coordinates></Point></Placemark>\n"
                // The empty street keeps a reader from taking the address for it.
                "<Placemark><name>B</name><address>K\xC3\xB6ln</address><ExtendedData><Data "
                "name=\"street\"><value></value></Data><Data name=\"city\"><value>K\xC3\xB6ln"
                "</value></Data></ExtendedData><Point><coordinates>1,2</coordinates></Point>"
                "</Placemark>\n"
                "<Placemark><ExtendedData><poiconv:header></poiconv:header><poiconv:y2>7"
                "</poiconv:y2></ExtendedData><Point><coordinates>-0.5,0.25</coordinates></Point>"
                "</Placemark>\n"
                "</Document>\n</kml>\n");
}

// The line breaks inside the document matter: the expected line numbers below count them, so a
// moved \n changes the results.
TEST(KmlFormatTest, ReadsPlacemarksAtAnyDepthAndCountsWhatHasNoPoint) {
  const Reading reading = ReadAll(
      kKml,
      "<kml xmlns='http://earth.google.com/kml/2.1' xmlns:gx='http://www.google.com/kml/ext/2.2'>"
      "<Document><name>not a placemark</name>\n"
      "<Folder><Folder><Placemark><name>deep</name><description><![CDATA[<b>bold</b>]]>"
      "</description><Point><coordinates> 13.4 , 52.5 ,34 </coordinates></Point></Placemark>"
      "</Folder></Folder>\n"
      "<Placemark><name>multi</name><MultiGeometry><Point><coordinates>1,2</coordinates></Point>"
      "<LineString><coordinates>1,2 3,4</coordinates></LineString>\n"
      "<MultiGeometry><Point><coordinates>5,6</coordinates></Point></MultiGeometry>"
      "</MultiGeometry></Placemark>\n"
      "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>0,0 1,0 1,1 0,0"
      "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>\n"
      "<Placemark><gx:Track/></Placemark><Placemark><name>nothing</name></Placemark>\n"
      "<Placemark><Point><coordinates>east,north</coordinates></Point></Placemark>\n"
      "<Placemark><Point><coordinates>7,8 9,10</coordinates></Point></Placemark>\n"
      "</Document></kml>");
  ASSERT_FALSE(reading.failure) << reading.failure->text;
  ASSERT_EQ(reading.records.size(), 4u);
  // The blanks around the numbers are accepted, and the third value of the tuple, 34, leaves no
  // trace in the record.
  TPoiRecord deep = MakeRecord("deep", 13.4, 52.5);
  deep.Remark = "<b>bold</b>";
  ExpectSameRecord(deep, reading.records[0]);
  // One placemark with two points gives two records under the same name, the second from a nested
  // MultiGeometry.
  ExpectSameRecord(MakeRecord("multi", 1, 2), reading.records[1]);
  ExpectSameRecord(MakeRecord("multi", 5, 6), reading.records[2]);
  EXPECT_EQ(reading.lines[2], 4);
  ExpectSameRecord(MakeRecord("", 7, 8), reading.records[3]);
  // Each placemark or geometry is counted under one reason only. The gx:Track placemark is not
  // also one without geometry, and neither is the one whose point reads "east,north". The
  // LineString counts although its placemark gave two records.
  EXPECT_EQ(reading.skipped,
            (std::vector<std::pair<std::string, std::int64_t>>{{"LineString", 1},
                                                               {"Polygon", 1},
                                                               {"gx:Track", 1},
                                                               {"placemark without geometry", 1},
                                                               {"point without coordinates", 1}}));
  // Only the two points with doubtful coordinates are told one by one; the skipped geometries
  // appear in the counts alone. The tuple "7,8 9,10" gives a message and still a record, at 7,8.
  ASSERT_EQ(reading.told.size(), 2u);
  EXPECT_EQ(reading.told[0].line, 7);
  EXPECT_EQ(reading.told[0].text,
            "a point without valid coordinates is skipped: \"east\" is no number");
  EXPECT_EQ(reading.told[1].text,
            "a point holds more than one coordinate tuple; the first is read");
}

// --areas point: a placemark's Polygons give one record at a point on the
// largest, holes taken away; skip (the default) counts them as before.
TEST(KmlFormatTest, PolygonsGiveAPointOnTheirGroundOrAreSkipped) {
  const auto ring = [](std::string_view boundary, std::string_view coordinates) {
    return "<" + std::string(boundary) + "><LinearRing><coordinates>" + std::string(coordinates) +
           "</coordinates></LinearRing></" + std::string(boundary) + ">";
  };
  // Three placemarks. The yard is a square of side 4 with a hole of side 2 in its middle, and its
  // positions carry a third value. The campus has a point and two squares with areas 1 and 4. The
  // broken ring has three positions, too few to close around any ground.
  const std::string document =
      std::string(kStart) + "<Placemark><name>yard</name><Polygon>" +
      ring("outerBoundaryIs", "\n 0,0,5 4,0,5\n 4,4,5 0,4,5 0,0,5\n") +
      ring("innerBoundaryIs", "1,1 3,1 3,3 1,3 1,1") + "</Polygon></Placemark>\n" +
      "<Placemark><name>campus</name><MultiGeometry><Point><coordinates>9,9</coordinates></Point>"
      "<Polygon>" +
      ring("outerBoundaryIs", "10,10 11,10 11,11 10,11 10,10") + "</Polygon><Polygon>" +
      ring("outerBoundaryIs", "20,20 22,20 22,22 20,22 20,20") +
      "</Polygon></MultiGeometry></Placemark>\n"
      "<Placemark><name>broken</name><Polygon>" +
      ring("outerBoundaryIs", "0,0 1,0 0,0") + "</Polygon></Placemark>\n</Document></kml>\n";

  // Without a choice for areas just the campus point becomes a record. All four polygons are
  // counted: one of the yard, two of the campus and the broken one, whose ring is not complained
  // about here.
  const Reading skipped = ReadAll(kKml, document);
  ASSERT_EQ(skipped.records.size(), 1u);
  ExpectSameRecord(MakeRecord("campus", 9, 9), skipped.records[0]);
  EXPECT_EQ(skipped.skipped, (std::vector<std::pair<std::string, std::int64_t>>{{"Polygon", 4}}));

  ReadOptions points;
  points.areas = AreaChoice::point;
  const Reading read = ReadAll(kKml, document, points);
  ASSERT_FALSE(read.failure) << read.failure->text;
  ASSERT_EQ(read.records.size(), 3u);
  // The square's centroid is 2,2, inside the hole from 1 to 3. At y = 2 ground is left for x from
  // 0 to 1 and from 3 to 4, and 0.5 is the middle of the first stretch.
  ExpectSameRecord(MakeRecord("yard", 0.5, 2), read.records[0]);  // the centroid is in the hole
  ExpectSameRecord(MakeRecord("campus", 9, 9), read.records[1]);
  // The two campus polygons share one record, at the centre of the square from 20 to 22, because
  // its area of 4 beats the 1 of the other. The placemark's own point still gives a record before
  // it.
  ExpectSameRecord(MakeRecord("campus", 21, 21), read.records[2]);
  // Polygons that are read no longer count as skipped; the broken one moves to the count for
  // points without coordinates.
  EXPECT_EQ(read.skipped,
            (std::vector<std::pair<std::string, std::int64_t>>{{"point without coordinates", 1}}));
  ASSERT_EQ(read.told.size(), 1u);
  EXPECT_EQ(read.told[0].line, 9);
  EXPECT_EQ(read.told[0].text,
            "a point without valid coordinates is skipped: a ring of fewer than 4 positions");
}

TEST(KmlFormatTest, ReadsTheAddressFromDataSchemaDataOrTheAddressLine) {
  const Reading reading = ReadAll(
      kKml,
      "<kml xmlns='http://www.opengis.net/kml/2.2'><Document>"
      // SchemaData as GDAL writes it, names in any letter case.
      "<Placemark><ExtendedData><SchemaData schemaUrl='#s'><SimpleData name='Street'>Hauptstr."
      "</SimpleData><SimpleData name='CITY'>Ulm</SimpleData><SimpleData name='other'>x"
      "</SimpleData></SchemaData></ExtendedData><Point><coordinates>1,2</coordinates></Point>"
      "</Placemark>"
      // Without a street field the whole address line is the street.
      "<Placemark><address>Am Markt 3, 89073 Ulm</address><ExtendedData><Data name='postcode'>"
      "<value>89073</value></Data></ExtendedData><Point><coordinates>1,2</coordinates></Point>"
      "</Placemark>"
      // With one, even empty, the address line is for people only.
      "<Placemark><address>Ulm</address><ExtendedData><Data name='street'><value/></Data>"
      "</ExtendedData><Point><coordinates>1,2</coordinates></Point></Placemark>"
      "</Document></kml>");
  ASSERT_EQ(reading.records.size(), 3u);
  // The field names match as 'Street' and 'CITY', and the unknown name 'other' disturbs nothing.
  EXPECT_EQ(reading.records[0].Street, "Hauptstr.");
  EXPECT_EQ(reading.records[0].City, "Ulm");
  // The address line is not taken apart: the postcode and city stay in the street even though a
  // postcode field gives 89073 as well.
  EXPECT_EQ(reading.records[1].Street, "Am Markt 3, 89073 Ulm");
  EXPECT_EQ(reading.records[1].PostCode, "89073");
  EXPECT_EQ(reading.records[2].Street, "");
}

// A KMZ archive written with libzip: entries and their contents.
std::string WriteKmz(const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  // ZIP_TRUNCATE drops what an earlier archive of that path held, so the result has just the given
  // entries.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it no earlier than
    // zip_close, so content must be a reference into entries and not a copy that dies with the
    // loop round.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
  }
  // Closing is what writes the file. Before this call there is nothing complete at the path to
  // read.
  EXPECT_EQ(zip_close(archive), 0);
  return path;
}

// Reads from disk, unlike the tests that pass text. The path goes along with the open input
// because what is expected of a file can depend on its name, as for a .kmz that is no archive.
Reading ReadFile(const std::string& path) {
  ByteReader input;
  std::string error;
  EXPECT_TRUE(input.Open(path, error)) << error;
  return ReadAll(kKml, input, path);
}

TEST(KmlFormatTest, ReadsAKmzThroughItsKmlWhateverTheName) {
  ScratchFolder folder;
  std::vector<TPoiRecord> records;
  // The number of records tells which entry was read: 3000 from this document, 1 from the other. X
  // runs up to 2999, so these values must pass without a limit at 180 degrees.
  for (int i = 0; i < 3000; ++i) records.push_back(MakeRecord("p" + std::to_string(i), i, 1));
  const std::string document = WriteAll(kKml, records);
  const std::string other = WriteAll(kKml, {MakeRecord("other", 0, 0)});
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t records;
  } cases[] = {
      {"a.kmz", {{"files/icon.png", "PNG"}, {"doc.kml", document}}, 3000},
      // doc.kml wins over an earlier .kml; without it the first .kml is read.
      {"b.kmz", {{"other.kml", other}, {"doc.kml", document}}, 3000},
      {"c.kmz", {{"x.txt", "x"}, {"Points.KML", document}, {"other.kml", other}}, 3000},
      // A zip archive named .kml is read as one.
      {"d.kml", {{"doc.kml", document}}, 3000},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadFile(WriteKmz(folder / c.name, c.entries));
    EXPECT_FALSE(reading.failure) << c.name;
    ASSERT_EQ(reading.records.size(), c.records) << c.name;
    // Comparing the last record shows that the entry was unzipped and parsed to its end.
    ExpectSameRecord(records.back(), reading.records.back());
  }
  // A .kmz that is plain KML is read as KML.
  WriteWholeFile(folder / "plain.kmz", document);
  EXPECT_EQ(ReadFile(folder / "plain.kmz").records.size(), 3000u);
}

TEST(KmlFormatTest, BadArchivesSayWhy) {
  ScratchFolder folder;
  Reading reading = ReadFile(WriteKmz(folder / "none.kmz", {{"a.txt", "x"}}));
  ASSERT_TRUE(reading.failure);
  EXPECT_EQ(reading.failure->text, "the KMZ archive holds no .kml file");

  // The start of an archive, cut short.
  std::string cut = ReadWholeFile(WriteKmz(folder / "whole.kmz", {{"doc.kml", "<kml/>"}}));
  // 30 bytes keep the signature at the start, so the file still looks like a zip archive, but lose
  // the directory that stands at the end of one.
  cut.resize(30);
  WriteWholeFile(folder / "cut.kmz", cut);
  reading = ReadFile(folder / "cut.kmz");
  ASSERT_TRUE(reading.failure);
  EXPECT_TRUE(reading.failure->text.starts_with("the KMZ archive cannot be read: "))
      << reading.failure->text;

  // Not a zip archive at all: said so, rather than read as text.
  WriteWholeFile(folder / "photo.kmz", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE", 18));
  // The explicit length of 18 above is needed because the bytes contain NULs, at which a plain
  // literal would end.
  reading = ReadFile(folder / "photo.kmz");
  ASSERT_TRUE(reading.failure);
  EXPECT_EQ(reading.failure->text, "not a zip archive, as a .kmz file is");
  // No messages about bad characters either: the bytes must be refused before being decoded as
  // text.
  EXPECT_TRUE(reading.told.empty());

  // A damaged entry: its compressed bytes overwritten.
  std::string kml(std::string(kStart) + std::string(100000, ' ') + "</Document></kml>");
  std::string damaged = ReadWholeFile(WriteKmz(folder / "damaged.kmz", {{"doc.kml", kml}}));
  // An entry starts with a header of 30 bytes and its name, here 7, so overwriting from byte 60
  // leaves both whole. The archive opens, and the failure comes from unzipping.
  for (std::size_t at = 60; at < 200; ++at) damaged[at] = static_cast<char>(at * 7);
  WriteWholeFile(folder / "damaged.kmz", damaged);
  reading = ReadFile(folder / "damaged.kmz");
  ASSERT_TRUE(reading.failure);
  EXPECT_TRUE(reading.failure->text.starts_with("the KMZ archive is damaged: "))
      << reading.failure->text;
}

// A small archive may unzip to gigabytes: past a limit its KML is refused,
// before any work where the archive tells the size.
TEST(KmlFormatTest, AKmzThatUnzipsPastTheLimitIsRefused) {
  ScratchFolder folder;
  const std::string document = WriteAll(kKml, {MakeRecord("p", 1, 2)});
  const std::string path = WriteKmz(folder / "bomb.kmz", {{"doc.kml", document}});
  // The limit is inclusive: a value of exactly the document's size lets it through. An empty value
  // counts as not set, and "1e9" is refused because only a plain number of bytes is accepted.
  const struct {
    std::string limit;  // empty: not set
    std::string failure;
  } cases[] = {
      {"", ""},
      {"100",
       "the KMZ archive's doc.kml unzips to more than 100 bytes; --kmz-limit or POICONV_KMZ_LIMIT "
       "sets a larger "
       "limit"},
      {std::to_string(document.size()), ""},
      {"1e9", "POICONV_KMZ_LIMIT is no number of bytes: 1e9"},
  };
  for (const auto& c : cases) {
    // The value changes between readings in one process, so the reader has to look it up each time
    // and must not keep the first one.
    setenv("POICONV_KMZ_LIMIT", c.limit.c_str(), 1);
    const Reading reading = ReadFile(path);
    EXPECT_EQ(reading.failure ? reading.failure->text : "", c.failure) << c.limit;
    EXPECT_EQ(reading.records.size(), c.failure.empty() ? 1u : 0u) << c.limit;
  }
  // An archive that says its KML is small: refused as the unzipped bytes pass the limit.
  std::string lying = ReadWholeFile(path);
  // The zip format stores the unzipped size twice, as four bytes with the lowest first: 22 bytes
  // into the entry's local header and 24 bytes into its directory record. Both are changed so that
  // they agree.
  for (const auto& [signature, at] : {std::pair{"PK\x03\x04", 22}, std::pair{"PK\x01\x02", 24}}) {
    const std::size_t header = lying.find(signature);
    ASSERT_NE(header, std::string::npos);
    lying.replace(header + at, 4, std::string("\x32\0\0\0", 4));  // 50 bytes
  }
  WriteWholeFile(folder / "lying.kmz", lying);
  // The stated 50 bytes pass a limit of 100, so the refusal can only come from counting what is
  // really unzipped. The message has to be the same as for an honest size.
  setenv("POICONV_KMZ_LIMIT", "100", 1);
  const Reading reading = ReadFile(folder / "lying.kmz");
  EXPECT_EQ(reading.failure ? reading.failure->text : "", cases[1].failure);
  // Later tests in this process would otherwise read their archives under a limit of 100 bytes.
  unsetenv("POICONV_KMZ_LIMIT");
}

}  // namespace
