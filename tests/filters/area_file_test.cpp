// --within's files: GeoJSON, KML and Osmosis .poly, holes included, and the
// errors that name the file and line.
#include "filters/area_file.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "support/temp_folder.h"

namespace {

using AreaFileTest = TempFolderTest;

// A 10-degree square with a 2-degree hole in the middle, then a second square far off.
const char* const kPoly =
    "square with a hole\n"
    "1\n"
    "   0.0E+00   0.0E+00\n"
    "   1.0E+01   0.0E+00\n"
    "   10 10\n"
    "   0 10\n"
    "END\n"
    "!hole\n"
    "  4 4\n  6 4\n  6 6\n  4 6\n"
    "END\n"
    "far\n"
    "  30 30\n  31 30\n  31 31\n"
    "END\n"
    "END\n";

// The same two areas as kPoly, so one set of probes fits both. The first Polygon gives
// "coordinates" before "type", so the reader cannot count on the order of the keys. Its rings
// repeat their first corner at the end, which those of kPoly do not.
const char* const kGeoJson = R"({"type": "FeatureCollection", "features": [
  {"type": "Feature", "properties": {"name": "a point, passed over"},
   "geometry": {"type": "Point", "coordinates": [50, 50]}},
  {"type": "Feature", "properties": {}, "geometry": {
    "coordinates": [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]],
                    [[4, 4], [6, 4], [6, 6], [4, 6], [4, 4]]],
    "type": "Polygon"}},
  {"type": "Feature", "properties": {}, "geometry": {"type": "MultiPolygon",
    "coordinates": [[[[30, 30], [31, 30], [31, 31], [30, 30]]]]}}
]})";

// The same areas once more. The outer ring's tuples carry an altitude and the others do not, and
// the second Polygon sits beside a Point inside a MultiGeometry. The text starts right after the
// opening parenthesis because an XML declaration must be the very first thing in a document.
const char* const kKml = R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Placemark><name>square</name><Polygon>
  <outerBoundaryIs><LinearRing><coordinates>
    0,0,0 10,0,0 10,10,0 0,10,0 0,0,0
  </coordinates></LinearRing></outerBoundaryIs>
  <innerBoundaryIs><LinearRing><coordinates>4,4 6,4 6,6 4,6 4,4</coordinates></LinearRing></innerBoundaryIs>
</Polygon></Placemark>
<Placemark><MultiGeometry><Point><coordinates>50,50</coordinates></Point>
<Polygon><outerBoundaryIs><LinearRing><coordinates>30,30 31,30 31,31 30,30</coordinates>
</LinearRing></outerBoundaryIs></Polygon></MultiGeometry></Placemark>
</Document></kml>
)";

TEST_F(AreaFileTest, ReadsEachKindWithItsHoles) {
  // The KML text runs a second time under a name without an extension, where the name gives no
  // hint of the kind.
  for (const auto& [name, text] : {std::pair{"a.poly", kPoly}, std::pair{"a.geojson", kGeoJson},
                                   std::pair{"a.kml", kKml}, std::pair{"no-extension", kKml}}) {
    const auto read = ReadAreaFile(Write(name, text));
    // Must come before the std::get below, which would throw if an error text were held. The
    // std::get in the message runs only when the check has failed.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const AreaSet>>(read))
        << name << ": " << std::get<std::string>(read);
    const AreaSet& areas = *std::get<std::shared_ptr<const AreaSet>>(read);
    EXPECT_TRUE(areas.Contains(2, 2)) << name;
    EXPECT_FALSE(areas.Contains(5, 5)) << name << ": in the hole";
    // The far area is a triangle in the GeoJSON and KML texts too, with corners 30,30, 31,30 and
    // 31,31. The probe lies 0.9 east and 0.1 north of the first corner, below the slanted side;
    // with lon and lat swapped it would fall outside.
    EXPECT_TRUE(areas.Contains(30.9, 30.1)) << name;
    // Here lies the Point of the GeoJSON and KML texts, which must not add an area.
    EXPECT_FALSE(areas.Contains(50, 50)) << name;
  }
}

TEST_F(AreaFileTest, TellsTheFileAndLineOfWhatIsWrong) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;  // after "PATH:"
  };
  const Case cases[] = {
      // .poly: a point that is not two numbers; a section without END; a ring of two corners.
      {"a.poly", "x\n1\n 1 2\n 3 y\nEND\nEND\n", "4: not a point \"lon lat\" nor END"},
      {"b.poly", "x\n1\n 1 2\n 3 4\n 5 6\n", "5: the file ends inside a section: END is missing"},
      {"c.poly", "x\n1\n 1 2\n 3 4\nEND\nEND\n", "2: a ring of fewer than three corners"},
      {"d.poly", "x\n!1\n 0 0\n 1 0\n 1 1\nEND\nEND\n", "7: no ring without '!'"},
      {"e.poly", "x\n1\n 0 0\n 1 0\n 1 91\nEND\nEND\n", "2: a point outside -180 to 180"},
      // GeoJSON: broken JSON, a Polygon nested like a LineString, a point of one number.
      {"a.geojson", "{\"type\": \"Polygon\",\n \"coordinates\": [[[0, 0], [1, 0],\n]]}",
       "3: Invalid value."},
      {"b.geojson", "{\"type\": \"Polygon\",\n\"coordinates\": [[0, 0], [1, 0], [1, 1], [0, 0]]}",
       "1: the coordinates of a Polygon nested 2 deep"},
      {"c.geojson", "{\"type\": \"Polygon\", \"coordinates\":\n [[[0, 0], [1], [1, 1], [0, 0]]]}",
       "2: a position of fewer than two numbers"},
      {"d.geojson", "{\"type\": \"Point\", \"coordinates\": [0, 0]}",
       "1: no Polygon or MultiPolygon in it"},
      // KML: a tuple that is not lon,lat; XML that does not close.
      {"a.kml",
       "<kml><Placemark><Polygon><outerBoundaryIs><LinearRing>\n<coordinates>0,0 1,x 1,1 0,0"
       "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></kml>",
       "2: <coordinates> of line 2: '1,x' is not lon,lat[,alt]"},
      {"b.kml", "<kml><Placemark>\n<Polygon>\n", "2: Premature end of data"},
      {"c.kml", "<kml></kml>", "1: no Polygon in it"},
      // A ring's elements without the elements around them (found by the fuzzer).
      {"d.kml", "<coordinates>0,0</LinearRing>", "1: "},
      {"e.kml", "<LinearRing><coordinates>0,0 1,0 1,1</coordinates></LinearRing>",
       "1: no Polygon in it"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.text);
    const auto read = ReadAreaFile(path);
    ASSERT_TRUE(std::holds_alternative<std::string>(read)) << c.name;
    // Only the start is compared, so an expected text may stop early: "1: " for d.kml pins the
    // line and leaves the parser's wording open.
    EXPECT_TRUE(std::get<std::string>(read).starts_with(path + ":" + c.error))
        << std::get<std::string>(read);
  }
  // Nothing is written under this name. With no line to point at, the path is followed directly by
  // a colon and a blank, and the reason after it is not checked.
  const auto missing = ReadAreaFile(Path("missing.poly"));
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_TRUE(std::get<std::string>(missing).starts_with(Path("missing.poly") + ": "));
}

}  // namespace
