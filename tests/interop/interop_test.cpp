// GPX and KML between poiconv and the programs people use beside it:
// GPSBabel and GDAL's ogr2ogr read what poiconv writes, and poiconv reads
// what they write, field for field. Each peer is run as a client and its
// output read in a form it documents (CSV); a case is skipped when its peer
// is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "record/windows1252.h"
#include "support/poiconv_program.h"
#include "support/temp_folder.h"

namespace {

// The POIs of the tests, in Windows-1252 as poiconv holds them: umlauts,
// quotes, ampersands and angle brackets in every text, and coordinates with
// up to six decimals, which every peer keeps.
struct Poi {
  std::string name, remark, street, house_number, post_code, city;
  double x, y;
};

std::vector<Poi> MakePois() {
  std::vector<Poi> pois;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    Poi poi;
    poi.name = "Caf\xE9 \"" + n + "\" & <B\xE4r> \x80";
    poi.remark = i % 3 == 0 ? ""
                            : "Gr\xFC\xDF"
                              "e 'aus' " +
                                  n + " > 1 & 2";
    poi.street = i % 5 == 0 ? ""
                            : "Hauptstra\xDF"
                              "e <" +
                                  n + ">";
    poi.house_number = i % 7 == 0 ? "" : std::to_string(i % 300) + "a";
    poi.post_code = std::to_string(10000 + i);
    poi.city = i % 2 ? "K\xF6ln & Bonn" : "M\xFCnchen";
    poi.x = std::round((-180 + 360.0 * ((i * 7919) % 3000) / 3000) * 1e6) / 1e6;
    poi.y = std::round((-89.5 + 179.0 * ((i * 104729) % 3000) / 3000) * 1e6) / 1e6;
    pois.push_back(poi);
  }
  return pois;
}

// Fields of RFC 4180 CSV text; quoted fields may hold commas, quotes and line ends.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  bool field_started = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      field_started = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
      field_started = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (field_started || !field.empty()) rows.back().push_back(field);
      field.clear();
      field_started = false;
      rows.emplace_back();
    } else {
      field += c;
      field_started = true;
    }
  }
  if (field_started || !field.empty()) rows.back().push_back(field);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// A record as named fields: "name", "remark", "street", "housenumber",
// "postcode", "city", "x" and "y", or a peer's own column names.
using Fields = std::map<std::string, std::string>;

// A CSV with a header line as rows of named fields.
std::vector<Fields> NamedRows(const std::string& text) {
  const auto rows = ParseCsv(text);
  std::vector<Fields> named;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    Fields row;
    for (std::size_t f = 0; f < rows[0].size() && f < rows[r].size(); ++f) {
      row[rows[0][f]] = rows[r][f];
    }
    named.push_back(row);
  }
  return named;
}

std::string Utf8(const std::string& bytes) { return Windows1252ToUtf8(bytes); }

// The text between <tag> and </tag> in an XML fragment, its references undone.
std::string ElementText(const std::string& xml, const std::string& tag) {
  const auto start = xml.find("<" + tag + ">");
  if (start == std::string::npos) return "";
  const auto from = start + tag.size() + 2;
  std::string text = xml.substr(from, xml.find("</" + tag + ">", from) - from);
  for (const auto& [reference, character] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}}) {
    for (auto at = text.find(reference); at != std::string::npos;
         at = text.find(reference, at + 1)) {
      text.replace(at, std::string(reference).size(), character);
    }
  }
  return text;
}

// poiconv's CSV as named fields. Its texts may hold quotes, which RFC 4180
// would take for quoting, so the lines are split at their commas instead.
std::vector<Fields> PoiconvCsv(const std::string& text) {
  static const char* const kColumns[] = {"name",     "remark", "x",      "y",
                                         "postcode", "city",   "street", "housenumber"};
  std::vector<Fields> rows;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find("\r\n", at);
    std::string line = text.substr(at, end - at);
    Fields row;
    for (const char* column : kColumns) {
      const auto comma = column == kColumns[7] ? std::string::npos : line.find(',');
      row[column] = line.substr(0, comma);
      line.erase(0, comma == std::string::npos ? line.size() : comma + 1);
    }
    rows.push_back(row);
    at = end + 2;
  }
  return rows;
}

// Where a field of a record lies in a result: a column, or an element of the
// XML a column holds.
struct Place {
  const char* field;
  const char* column;
  const char* element = nullptr;
};

// One exchange with a peer: the commands, run in the test's folder, leave
// result.csv, which the peer or poiconv wrote; each record's fields in it must
// be the POI's.
struct Exchange {
  const char* name;
  const char* peer;        // the case is skipped when it is not installed
  const char* peer_input;  // the header of the POIs as a CSV for the peer, or none
  std::vector<std::vector<std::string>> commands;
  bool poiconv_reads;  // result.csv is poiconv's, in UTF-8; else the peer's, with a header
  std::vector<Place> places;
  bool remark_is_name_when_empty;  // GPSBabel gives a waypoint without one its name instead
};

void PrintTo(const Exchange& exchange, std::ostream* out) { *out << exchange.name; }

const std::string kPoiconv = POICONV_BINARY;
const std::vector<Place> kAllFields = {{"name", "name"},
                                       {"remark", "remark"},
                                       {"street", "street"},
                                       {"housenumber", "housenumber"},
                                       {"postcode", "postcode"},
                                       {"city", "city"},
                                       {"x", "x"},
                                       {"y", "y"}};
const std::vector<Place> kPointFields = {
    {"name", "name"}, {"remark", "remark"}, {"x", "x"}, {"y", "y"}};

const Exchange kExchanges[] = {
    {"GpsbabelReadsOurGpx",
     "gpsbabel",
     nullptr,
     {{kPoiconv, "-q", "pois.csv", "pois.gpx"},
      {"gpsbabel", "-i", "gpx", "-f", "pois.gpx", "-o", "unicsv,utf8_bom=0", "-F", "result.csv"}},
     false,
     {{"name", "Name"},
      {"remark", "Description"},
      {"street", "Address"},
      {"city", "City"},
      {"postcode", "PostalCode"},
      {"x", "Longitude"},
      {"y", "Latitude"}},
     true},
    {"GpsbabelReadsOurKml",
     "gpsbabel",
     nullptr,
     {{kPoiconv, "-q", "pois.csv", "pois.kml"},
      {"gpsbabel", "-i", "kml", "-f", "pois.kml", "-o", "unicsv,utf8_bom=0", "-F", "result.csv"}},
     false,
     {{"name", "Name"}, {"remark", "Description"}, {"x", "Longitude"}, {"y", "Latitude"}},
     true},
    {"Ogr2ogrReadsOurGpx",
     "ogr2ogr",
     nullptr,
     {{kPoiconv, "-q", "pois.csv", "pois.gpx"},
      {"ogr2ogr", "-f", "CSV", "result.csv", "pois.gpx", "waypoints", "-lco", "GEOMETRY=AS_XY"}},
     false,
     {{"name", "name"},
      {"remark", "desc"},
      {"street", "gpxx_WaypointExtension", "gpxx:StreetAddress"},
      {"city", "gpxx_WaypointExtension", "gpxx:City"},
      {"postcode", "gpxx_WaypointExtension", "gpxx:PostalCode"},
      {"housenumber", "poiconv_housenumber"},
      {"x", "X"},
      {"y", "Y"}},
     false},
    {"Ogr2ogrReadsOurKml",
     "ogr2ogr",
     nullptr,
     {{kPoiconv, "-q", "pois.csv", "pois.kml"},
      {"ogr2ogr", "-f", "CSV", "result.csv", "pois.kml", "-lco", "GEOMETRY=AS_XY"}},
     false,
     {{"name", "Name"},
      {"remark", "description"},
      {"street", "street"},
      {"housenumber", "housenumber"},
      {"postcode", "postcode"},
      {"city", "city"},
      {"x", "X"},
      {"y", "Y"}},
     false},
    // A table: unicsv has no column for the house number, and gives the name
    // for an empty description, as above; ogr2ogr is told which columns hold
    // the coordinates.
    {"GpsbabelReadsOurTable",
     "gpsbabel",
     nullptr,
     {{kPoiconv, "-q", "--to", "table", "pois.csv", "table.txt"},
      {"gpsbabel", "-i", "unicsv", "-f", "table.txt", "-o", "unicsv,utf8_bom=0", "-F",
       "result.csv"}},
     false,
     {{"name", "Name"},
      {"remark", "Description"},
      {"street", "Address"},
      {"city", "City"},
      {"postcode", "PostalCode"},
      {"x", "Longitude"},
      {"y", "Latitude"}},
     true},
    {"Ogr2ogrReadsOurTable",
     "ogr2ogr",
     nullptr,
     {{kPoiconv, "-q", "--to", "table", "pois.csv", "table.csv"},
      {"ogr2ogr", "-f", "CSV", "result.csv", "table.csv", "-oo", "X_POSSIBLE_NAMES=lon", "-oo",
       "Y_POSSIBLE_NAMES=lat", "-lco", "GEOMETRY=AS_XY"}},
     false,
     {{"name", "name"},
      {"remark", "description"},
      {"street", "street"},
      {"housenumber", "housenumber"},
      {"postcode", "postcode"},
      {"city", "city"},
      {"x", "X"},
      {"y", "Y"}},
     false},
    // And the other way: GPSBabel's own CSV read as a table (its Address is
    // no column of ours, and its description is the name where empty).
    {"WeReadGpsbabelsUnicsvAsATable",
     "gpsbabel",
     "Name,Description,Longitude,Latitude,PostalCode,City,Address,HouseNumber",
     {{"gpsbabel", "-i", "unicsv", "-f", "peer.csv", "-o", "unicsv,utf8_bom=0", "-F", "peer.txt"},
      {kPoiconv, "-q", "--from", "table", "--out-encoding", "utf-8", "peer.txt", "result.csv"}},
     true,
     kPointFields,
     true},
    // GPSBabel keeps a waypoint's name, description and coordinates in GPX and
    // KML; its GPX, as its CSV, has the name for a missing description.
    {"WeReadGpsbabelsGpx",
     "gpsbabel",
     "Name,Description,Longitude,Latitude,PostalCode,City,Address,HouseNumber",
     {{"gpsbabel", "-i", "unicsv", "-f", "peer.csv", "-o", "gpx", "-F", "peer.gpx"},
      {kPoiconv, "-q", "--out-encoding", "utf-8", "peer.gpx", "result.csv"}},
     true,
     kPointFields,
     true},
    {"WeReadGpsbabelsKml",
     "gpsbabel",
     "Name,Description,Longitude,Latitude,PostalCode,City,Address,HouseNumber",
     {{"gpsbabel", "-i", "unicsv", "-f", "peer.csv", "-o", "kml", "-F", "peer.kml"},
      {kPoiconv, "-q", "--out-encoding", "utf-8", "peer.kml", "result.csv"}},
     true,
     kPointFields,
     false},
    // ogr2ogr writes the other columns of a CSV as SchemaData: the address comes too.
    {"WeReadOgr2ogrsKmlWithItsSchemaData",
     "ogr2ogr",
     "Name,Description,Longitude,Latitude,postcode,city,street,housenumber",
     {{"ogr2ogr", "-f", "KML", "peer.kml", "peer.csv", "-oo", "X_POSSIBLE_NAMES=Longitude", "-oo",
       "Y_POSSIBLE_NAMES=Latitude", "-oo", "KEEP_GEOM_COLUMNS=NO"},
      {kPoiconv, "-q", "--out-encoding", "utf-8", "peer.kml", "result.csv"}},
     true,
     kAllFields,
     false},
};

bool Installed(const std::string& program) {
  ProgramCall call;
  call.command = {"sh", "-c", "command -v \"$0\" >/dev/null", program};
  return RunProgram(call).exit_status == 0;
}

std::string Coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

class InteropTest : public TempFolderTest, public testing::WithParamInterface<Exchange> {
 protected:
  void SetUp() override {
    pois_ = MakePois();
    std::string csv;
    for (const Poi& poi : pois_) {
      csv += poi.name + "," + poi.remark + "," + Coordinate(poi.x) + "," + Coordinate(poi.y) + "," +
             poi.post_code + "," + poi.city + "," + poi.street + "," + poi.house_number + "\r\n";
    }
    Write("pois.csv", csv);
  }

  testing::AssertionResult Ran(const std::vector<std::string>& command) const {
    ProgramCall call;
    call.command = command;
    call.folder = folder_.Path();
    const ProgramResult result = RunProgram(call);
    if (result.exit_status == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << testing::PrintToString(command) << " ended with " << result.exit_status << ":\n"
           << result.err;
  }

  // The POIs as a UTF-8 CSV that GPSBabel's unicsv and ogr2ogr read.
  void WritePeerCsv(const std::string& header) const {
    std::string csv = header + "\n";
    auto quoted = [](const std::string& bytes) {
      std::string text = "\"";
      for (const char c : Utf8(bytes)) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      return text + "\"";
    };
    for (const Poi& poi : pois_) {
      csv += quoted(poi.name) + "," + quoted(poi.remark) + "," + Coordinate(poi.x) + "," +
             Coordinate(poi.y) + "," + quoted(poi.post_code) + "," + quoted(poi.city) + "," +
             quoted(poi.street) + "," + quoted(poi.house_number) + "\n";
    }
    Write("peer.csv", csv);
  }

  // What each record must hold: the POIs' fields in UTF-8, or, where poiconv
  // reads, what it makes of the POIs' own CSV, which has its number text.
  std::vector<Fields> Expected(bool poiconv_reads) const {
    if (poiconv_reads) {
      EXPECT_TRUE(Ran({kPoiconv, "-q", "--out-encoding", "utf-8", "pois.csv", "direct.csv"}));
      return PoiconvCsv(Read(Path("direct.csv")));
    }
    std::vector<Fields> rows;
    for (const Poi& poi : pois_) {
      rows.push_back({{"name", Utf8(poi.name)},
                      {"remark", Utf8(poi.remark)},
                      {"street", Utf8(poi.street)},
                      {"housenumber", Utf8(poi.house_number)},
                      {"postcode", Utf8(poi.post_code)},
                      {"city", Utf8(poi.city)},
                      {"x", Coordinate(poi.x)},
                      {"y", Coordinate(poi.y)}});
    }
    return rows;
  }

  std::vector<Poi> pois_;
};

TEST_P(InteropTest, FieldsArrive) {
  const Exchange& exchange = GetParam();
  if (!Installed(exchange.peer)) GTEST_SKIP() << exchange.peer << " is not installed";
  if (exchange.peer_input != nullptr) WritePeerCsv(exchange.peer_input);
  for (const auto& command : exchange.commands) ASSERT_TRUE(Ran(command));
  const std::string result = Read(Path("result.csv"));
  const std::vector<Fields> rows = exchange.poiconv_reads ? PoiconvCsv(result) : NamedRows(result);
  const std::vector<Fields> expected = Expected(exchange.poiconv_reads);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    Fields row = rows[i];
    Fields want = expected[i];
    if (exchange.remark_is_name_when_empty && want["remark"].empty()) want["remark"] = want["name"];
    for (const Place& place : exchange.places) {
      const std::string& cell = row[place.column];
      const std::string got = place.element ? ElementText(cell, place.element) : cell;
      if (place.field == std::string("x") || place.field == std::string("y")) {
        EXPECT_NEAR(std::stod(got), std::stod(want[place.field]), 5e-7) << place.column;
      } else {
        EXPECT_EQ(got, want[place.field]) << place.column;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, InteropTest, testing::ValuesIn(kExchanges),
                         [](const testing::TestParamInfo<Exchange>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
