// GPX and KML between poiconv and the programs people use beside it:
// GPSBabel and GDAL's ogr2ogr read what poiconv writes, and poiconv reads
// what they write, field for field. Each peer is run as a client and its
// output read in a form it documents (CSV); a test is skipped when its peer
// is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "record/windows1252.h"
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

// A CSV with a header line as rows of named fields.
std::vector<std::map<std::string, std::string>> NamedRows(const std::string& text) {
  const auto rows = ParseCsv(text);
  std::vector<std::map<std::string, std::string>> named;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string, std::string> row;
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

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

class InteropTest : public TempFolderTest {
 protected:
  void SetUp() override {
    pois_ = MakePois();
    std::string csv;
    for (const Poi& poi : pois_) {
      char x[32], y[32];
      std::snprintf(x, sizeof x, "%.6f", poi.x);
      std::snprintf(y, sizeof y, "%.6f", poi.y);
      csv += poi.name + "," + poi.remark + "," + x + "," + y + "," + poi.post_code + "," +
             poi.city + "," + poi.street + "," + poi.house_number + "\r\n";
    }
    Write("pois.csv", csv);
  }

  // Runs a command in the test's folder; true when it exits with 0.
  bool Run(const std::string& command) const {
    const std::string line =
        "cd '" + folder_.Path().string() + "' && " + command + " >>commands.log 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  bool Poiconv(const std::string& arguments) const {
    return Run("'" POICONV_BINARY "' -q " + arguments);
  }

  // The POIs as a UTF-8 CSV that GPSBabel's unicsv and ogr2ogr read.
  void WritePeerCsv(const std::string& name, const std::string& header) const {
    std::string csv = header + "\n";
    auto quoted = [](const std::string& bytes) {
      std::string text = "\"";
      for (const char c : Utf8(bytes)) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      return text + "\"";
    };
    for (const Poi& poi : pois_) {
      char x[32], y[32];
      std::snprintf(x, sizeof x, "%.6f", poi.x);
      std::snprintf(y, sizeof y, "%.6f", poi.y);
      csv += quoted(poi.name) + "," + quoted(poi.remark) + "," + x + "," + y + "," +
             quoted(poi.post_code) + "," + quoted(poi.city) + "," + quoted(poi.street) + "," +
             quoted(poi.house_number) + "\n";
    }
    Write(name, csv);
  }

  // poiconv's CSV output read back: one row of eight fields per POI.
  std::vector<std::vector<std::string>> PoiconvCsv(const std::string& name) const {
    std::vector<std::vector<std::string>> rows;
    std::string text = Read(Path(name));
    for (std::size_t at = 0; at < text.size();) {
      const auto end = text.find("\r\n", at);
      std::string line = text.substr(at, end - at);
      std::vector<std::string> fields;
      for (int f = 0; f < 7; ++f) {
        const auto comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        line.erase(0, comma == std::string::npos ? line.size() : comma + 1);
      }
      fields.push_back(line);
      rows.push_back(fields);
      at = end + 2;
    }
    return rows;
  }

  // GPSBabel gives a waypoint without a description its name for one.
  static std::string GpsbabelDescription(const Poi& poi) {
    return Utf8(poi.remark.empty() ? poi.name : poi.remark);
  }

  static void ExpectCoordinates(const Poi& poi, const std::string& x, const std::string& y) {
    EXPECT_NEAR(std::stod(x), poi.x, 5e-7) << x;
    EXPECT_NEAR(std::stod(y), poi.y, 5e-7) << y;
  }

  std::vector<Poi> pois_;
};

TEST_F(InteropTest, GpsbabelReadsOurGpx) {
  if (!Installed("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  ASSERT_TRUE(Poiconv("pois.csv pois.gpx"));
  ASSERT_TRUE(Run("gpsbabel -i gpx -f pois.gpx -o unicsv,utf8_bom=0 -F babel.csv"));
  const auto rows = NamedRows(Read(Path("babel.csv")));
  ASSERT_EQ(rows.size(), pois_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    auto row = rows[i];
    EXPECT_EQ(row["Name"], Utf8(pois_[i].name));
    EXPECT_EQ(row["Description"], GpsbabelDescription(pois_[i]));
    EXPECT_EQ(row["Address"], Utf8(pois_[i].street));
    EXPECT_EQ(row["City"], Utf8(pois_[i].city));
    EXPECT_EQ(row["PostalCode"], Utf8(pois_[i].post_code));
    ExpectCoordinates(pois_[i], row["Longitude"], row["Latitude"]);
  }
}

TEST_F(InteropTest, GpsbabelReadsOurKml) {
  if (!Installed("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  ASSERT_TRUE(Poiconv("pois.csv pois.kml"));
  ASSERT_TRUE(Run("gpsbabel -i kml -f pois.kml -o unicsv,utf8_bom=0 -F babel.csv"));
  const auto rows = NamedRows(Read(Path("babel.csv")));
  ASSERT_EQ(rows.size(), pois_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    auto row = rows[i];
    EXPECT_EQ(row["Name"], Utf8(pois_[i].name));
    EXPECT_EQ(row["Description"], GpsbabelDescription(pois_[i]));
    ExpectCoordinates(pois_[i], row["Longitude"], row["Latitude"]);
  }
}

TEST_F(InteropTest, Ogr2ogrReadsOurGpx) {
  if (!Installed("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
  ASSERT_TRUE(Poiconv("pois.csv pois.gpx"));
  ASSERT_TRUE(Run("ogr2ogr -f CSV ogr.csv pois.gpx waypoints -lco GEOMETRY=AS_XY"));
  const auto rows = NamedRows(Read(Path("ogr.csv")));
  ASSERT_EQ(rows.size(), pois_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    auto row = rows[i];
    EXPECT_EQ(row["name"], Utf8(pois_[i].name));
    EXPECT_EQ(row["desc"], Utf8(pois_[i].remark));
    const std::string address = row["gpxx_WaypointExtension"];
    EXPECT_EQ(ElementText(address, "gpxx:StreetAddress"), Utf8(pois_[i].street));
    EXPECT_EQ(ElementText(address, "gpxx:City"), Utf8(pois_[i].city));
    EXPECT_EQ(ElementText(address, "gpxx:PostalCode"), Utf8(pois_[i].post_code));
    EXPECT_EQ(row["poiconv_housenumber"], Utf8(pois_[i].house_number));
    ExpectCoordinates(pois_[i], row["X"], row["Y"]);
  }
}

TEST_F(InteropTest, Ogr2ogrReadsOurKml) {
  if (!Installed("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
  ASSERT_TRUE(Poiconv("pois.csv pois.kml"));
  ASSERT_TRUE(Run("ogr2ogr -f CSV ogr.csv pois.kml -lco GEOMETRY=AS_XY"));
  const auto rows = NamedRows(Read(Path("ogr.csv")));
  ASSERT_EQ(rows.size(), pois_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    auto row = rows[i];
    EXPECT_EQ(row["Name"], Utf8(pois_[i].name));
    EXPECT_EQ(row["description"], Utf8(pois_[i].remark));
    EXPECT_EQ(row["street"], Utf8(pois_[i].street));
    EXPECT_EQ(row["housenumber"], Utf8(pois_[i].house_number));
    EXPECT_EQ(row["postcode"], Utf8(pois_[i].post_code));
    EXPECT_EQ(row["city"], Utf8(pois_[i].city));
    ExpectCoordinates(pois_[i], row["X"], row["Y"]);
  }
}

// GPSBabel keeps a waypoint's name, description and coordinates in GPX and KML.
TEST_F(InteropTest, WeReadGpsbabelsGpxAndKml) {
  if (!Installed("gpsbabel")) GTEST_SKIP() << "gpsbabel is not installed";
  WritePeerCsv("peer.csv",
               "Name,Description,Longitude,Latitude,PostalCode,City,Address,HouseNumber");
  ASSERT_TRUE(Poiconv("pois.csv direct.csv"));
  const auto direct = PoiconvCsv("direct.csv");
  for (const char* kind : {"gpx", "kml"}) {
    SCOPED_TRACE(kind);
    const std::string peer = std::string("babel.") + kind;
    ASSERT_TRUE(Run(std::string("gpsbabel -i unicsv -f peer.csv -o ") + kind + " -F " + peer));
    ASSERT_TRUE(Poiconv(peer + " back.csv"));
    const auto back = PoiconvCsv("back.csv");
    ASSERT_EQ(back.size(), direct.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(back[i][0], direct[i][0]);
      // Its GPX, as its CSV, has the name for a missing description; its KML none.
      if (std::string(kind) == "gpx") {
        EXPECT_EQ(Utf8(back[i][1]), GpsbabelDescription(pois_[i]));
      } else {
        EXPECT_EQ(back[i][1], direct[i][1]);
      }
      EXPECT_EQ(back[i][2], direct[i][2]);
      EXPECT_EQ(back[i][3], direct[i][3]);
    }
  }
}

// ogr2ogr writes the other columns of a CSV as SchemaData: the address comes too.
TEST_F(InteropTest, WeReadOgr2ogrsKmlWithItsSchemaData) {
  if (!Installed("ogr2ogr")) GTEST_SKIP() << "ogr2ogr is not installed";
  WritePeerCsv("peer.csv", "Name,Description,Longitude,Latitude,postcode,city,street,housenumber");
  ASSERT_TRUE(
      Run("ogr2ogr -f KML ogr.kml peer.csv -oo X_POSSIBLE_NAMES=Longitude "
          "-oo Y_POSSIBLE_NAMES=Latitude -oo KEEP_GEOM_COLUMNS=NO"));
  ASSERT_TRUE(Poiconv("pois.csv direct.csv"));
  ASSERT_TRUE(Poiconv("ogr.kml back.csv"));
  const auto direct = PoiconvCsv("direct.csv");
  const auto back = PoiconvCsv("back.csv");
  ASSERT_EQ(back.size(), direct.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i], direct[i]);
  }
}

}  // namespace
