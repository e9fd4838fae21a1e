/*
 * Writes records as GPX waypoints and reads GPX texts into records, with the writer and the reader
 * tested apart from each other. The writing test fixes the whole output, and with it which fields
 * go into plain GPX elements, the Garmin address or poiconv's own elements. The reading tests
 * check records and their lines, and one of them also what is skipped and told.
 */
#include "formats/exchange/xml/gpx_format.h"

#include <gtest/gtest.h>

#include "formats/exchange_kinds_support.h"

namespace {

constexpr TFileKind kGpx = TFileKind::fkGpx;

TPoiRecord Berlin() {
  TPoiRecord record = MakeRecord("Berlin", 13.404954, 52.520007);
  record.Remark = "Mitte";
  record.Street = "Unter den Linden";
  record.HouseNumber = "1";
  record.PostCode = "10117";
  record.City = "Berlin";
  return record;
}

TEST(GpxFormatTest, WritesAWaypointALine) {
  TPoiRecord dat = MakeRecord("A&B", 1.5, -2);
  dat.Header = "Varno";
  dat.Text7 = " ";
  dat.X2 = 3;
  // XML 1.0 cannot hold this control character. The name element gets U+FFFD in its place, and
  // poiconv:name-escaped carries the byte as %1B so that it is not lost.
  dat.Name += '\x1B';
  EXPECT_EQ(
      WriteAll(kGpx, {Berlin(), MakeRecord("", 0, 0), dat}),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gpx version=\"1.1\" creator=\"poiconv\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
      "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\" "
      "xmlns:poiconv=\"urn:poiconv:poi:1\">\n"
      "<wpt lat=\"52.520007\" lon=\"13.404954\"><name>Berlin</name><desc>Mitte</desc>"
      "<extensions><gpxx:WaypointExtension><gpxx:Address><gpxx:StreetAddress>Unter den "
      "Linden</gpxx:StreetAddress><gpxx:City>Berlin</gpxx:City><gpxx:PostalCode>10117</"
      "gpxx:PostalCode></gpxx:Address></gpxx:WaypointExtension><poiconv:housenumber>1</"
      "poiconv:housenumber></extensions></wpt>\n"
      "<wpt lat=\"0\" lon=\"0\"></wpt>\n"
      "<wpt lat=\"-2\" lon=\"1.5\"><name>A&amp;B\xEF\xBF\xBD</name><extensions><poiconv:header>"
      "Varno</poiconv:header><poiconv:text7> </poiconv:text7><poiconv:x2>3</poiconv:x2>"
      "<poiconv:name-escaped>A&amp;B%1B</poiconv:name-escaped></extensions></wpt>\n"
      "</gpx>\n");
}

TEST(GpxFormatTest, ReadsWhatOtherProgramsWrite) {
  // GPX 1.0 as GPSBabel writes it by default: the remark in <cmt> and <desc>,
  // no address; metadata, elevation and time have no field.
  const Reading reading =
      ReadAll(kGpx,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<gpx version=\"1.0\" creator=\"x\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
              "  <name>file</name><time>2026-12-14T11:50:48Z</time>\n"
              "  <wpt lat=\"22.906460000\" lon=\"115.699440000\">\n"
              "    <ele>3</ele><name>Wangyao</name>\n"
              "    <cmt>CN</cmt>\n"
              "  </wpt>\n"
              "  <rte><name>r</name><rtept lat=\"1\" lon=\"2\"/></rte>\n"
              "  <trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>\n"
              "  <trk/>\n"
              "  <wpt lon=\"8\"><name>no latitude</name></wpt>\n"
              "  <wpt lat=\" 1e1 \" lon=\"-7.25\">\n"
              "    <desc>desc before cmt</desc><cmt>comment</cmt>\n"
              "    <extensions><gpxx:WaypointExtension "
              "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\"><gpxx:Address>"
              "<gpxx:StreetAddress>Line 1</gpxx:StreetAddress><gpxx:StreetAddress>Line 2"
              "</gpxx:StreetAddress><gpxx:State>BE</gpxx:State></gpxx:Address>"
              "</gpxx:WaypointExtension><other:x xmlns:other=\"urn:o\">y</other:x></extensions>\n"
              "  </wpt>\n"
              "</gpx>\n");
  ASSERT_FALSE(reading.failure) << reading.failure->text;
  ASSERT_EQ(reading.records.size(), 2u);
  // The names of the file and of the route must not end up in a record, and <cmt> supplies the
  // remark because there is no <desc>.
  TPoiRecord first = MakeRecord("Wangyao", 115.69944, 22.90646);
  first.Remark = "CN";
  ExpectSameRecord(first, reading.records[0]);
  EXPECT_EQ(reading.lines[0], 7);
  // The blanks around 1e1 are ignored and the exponent is read, which gives the latitude 10.
  TPoiRecord second = MakeRecord("", -7.25, 10);
  second.Remark = "desc before cmt";
  // Two street lines are joined with a comma and a space. The state and the element of the foreign
  // namespace leave no trace in the record.
  second.Street = "Line 1, Line 2";
  ExpectSameRecord(second, reading.records[1]);
  // The empty <trk/> counts as a track too, while the points inside the route and the first track
  // are not counted as waypoints.
  EXPECT_EQ(reading.skipped, (std::vector<std::pair<std::string, std::int64_t>>{
                                 {"route", 1}, {"track", 2}, {"point without coordinates", 1}}));
  ASSERT_EQ(reading.told.size(), 1u);
  EXPECT_EQ(reading.told[0].line, 11);
  EXPECT_EQ(reading.told[0].text, "a point without valid coordinates is skipped: lat is missing");
}

TEST(GpxFormatTest, ManyWaypointsComeInOrderWithTheirLines) {
  std::string document = "<gpx>\n";
  for (int i = 0; i < 1000; ++i) {
    // Single quotes are as valid as double ones in XML. Longitudes up to 999 also show that the
    // reader does not limit the values to degrees.
    document += "<wpt lat='0' lon='" + std::to_string(i) + "'/>\n";
  }
  document += "</gpx>\n";
  const Reading reading = ReadAll(kGpx, document);
  ASSERT_EQ(reading.records.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(reading.records[i].X, i);
    EXPECT_EQ(reading.lines[i], i + 2);
  }
}

}  // namespace
