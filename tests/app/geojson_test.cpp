// poiconv with the GeoJSON kinds: round trips give the bytes of the direct
// conversion, features without a point are counted, bad input ends the run.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "poiconv_run.h"
#include "support/big_input.h"

namespace {

class GeoJsonRunTest : public PoiconvRunTest {
 protected:
  // Converts input to each GeoJSON kind and back to back_kind; each must give
  // the bytes of the direct conversion.
  void ExpectRoundTrips(const std::string& input, const std::string& back_kind) const {
    ASSERT_EQ(Run({"-q", input, "direct." + back_kind}).exit_status, 0);
    for (const char* kind : {"geojson", "geojsonl", "geojsons"}) {
      const std::string middle = std::string("middle.") + kind;
      ASSERT_EQ(Run({"-q", input, middle}).exit_status, 0) << kind;
      ASSERT_EQ(Run({"-q", middle, "back." + back_kind}).exit_status, 0) << kind;
      EXPECT_TRUE(SameBytes(Read(Path("direct." + back_kind)), Read(Path("back." + back_kind))))
          << input << " through " << kind;
    }
  }
};

// Random text of bytes 1 to 255, favouring the ones that need care.
std::string RandomText(std::mt19937& random, bool line_safe) {
  static const std::string kTricky = "\"\\&<>'/\x01\x1F\x7F\x80\x81\x9D\xA0\xE4\xF6\xFC\xDF\xFF";
  std::string text;
  const int length = static_cast<int>(random() % 12);
  for (int at = 0; at < length; ++at) {
    char c =
        random() % 2 ? kTricky[random() % kTricky.size()] : static_cast<char>(1 + random() % 255);
    // A CSV line ends at CR, its input at Ctrl-Z, and its fields at commas.
    if (line_safe && (c == '\r' || c == '\x1A' || c == ',')) c = '.';
    text += c;
  }
  return text;
}

void AppendDatText(std::string& dat, const std::string& text) {
  for (char c : text) {
    dat += c;
    dat += '\0';
  }
  dat.append(2, '\0');
}

void AppendDouble(std::string& dat, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int byte = 0; byte < 8; ++byte) dat += static_cast<char>(bits >> (8 * byte));
}

TEST_F(GeoJsonRunTest, SamplesRoundTripToTheBytesOfTheDirectConversion) {
  ExpectRoundTrips(POICONV_SAMPLES "/cities.dat", "dat");
  ExpectRoundTrips(POICONV_SAMPLES "/cities.csv", "csv");
  ExpectRoundTrips(POICONV_SAMPLES "/sights.asc", "asc");
}

TEST_F(GeoJsonRunTest, ThousandsOfAwkwardRecordsRoundTrip) {
  std::mt19937 random(42);
  std::string dat;
  std::string csv;
  for (int record = 0; record < 3000; ++record) {
    // DAT: every text, an empty one now and then, the header left at its default
    // or not, the second coordinates the same as the first or not.
    for (int text = 0; text < 9; ++text) {
      const bool default_header = text == 0 && random() % 2;
      AppendDatText(dat, default_header ? "Dynamic POI" : RandomText(random, false));
    }
    dat += std::string("\x01\0\0\0\0\0\0\0", 8);
    const double x = (static_cast<double>(random()) / 4294967296.0 - 0.5) * 360;
    const double y = (static_cast<double>(random()) / 4294967296.0 - 0.5) * 180;
    AppendDouble(dat, x);
    AppendDouble(dat, y);
    AppendDouble(dat, random() % 2 ? x : x + 1e-9);
    AppendDouble(dat, random() % 2 ? y : std::bit_cast<double>(random() * 12345ull));
    dat += std::string("\0\0\0\0\x02\0\0\0\x20\0\0\0\0\0\0\0", 16);

    csv += RandomText(random, true) + "," + RandomText(random, true) + "," + std::to_string(x) +
           "," + std::to_string(y) + ",";
    for (int text = 0; text < 4; ++text) csv += RandomText(random, true) + ",";
    csv += "\r\n";
  }
  Write("awkward.dat", dat);
  Write("awkward.csv", csv);
  ExpectRoundTrips(Path("awkward.dat"), "dat");
  ExpectRoundTrips(Path("awkward.csv"), "csv");
}

TEST_F(GeoJsonRunTest, SkippedFeaturesAndReplacedCharactersAreSummed) {
  Write("in.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","geometry":{"type":"MultiPoint","coordinates":[[1,2],[3,4]]},"properties":{"name":"\u4e2d"}},
{"type":"Feature","geometry":{"type":"LineString","coordinates":[[1,2],[3,4]]},"properties":{}},
{"type":"Feature","geometry":null,"properties":{}},
{"type":"Feature","geometry":{"type":"Point","coordinates":["1","2"]},"properties":{}}
]})");
  const ProgramResult result = Run({"in.geojson", "out.csv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: in.geojson:2: U+4E2D has no Windows-1252 character, read as '?'\n"
            "poiconv: in.geojson:5: a point without valid coordinates is skipped\n"
            "records 2, deleted 0, replaced characters 1, skipped LineString 1, skipped feature "
            "without geometry 1, skipped point without coordinates 1\n");
  EXPECT_EQ(Read(Path("out.csv")), "?,,1.00000,2.00000,,,,\r\n?,,3.00000,4.00000,,,,\r\n");
}

TEST_F(GeoJsonRunTest, NotesAreToldOnceAndOnTheirLineWhereverTheReadBufferCuts) {
  // Far more than one read buffer, in Features of one line and of several.
  std::string lines;
  for (int feature = 1; feature <= 8000; ++feature) {
    const bool odd = feature == 3003 || feature == 7779;
    const std::string name = odd ? "\\u4e2d" : "P" + std::to_string(feature);
    const std::string coordinates = feature == 5001 ? "[]" : "[1.5,2.5]";
    if (feature % 3 == 0) {
      lines += "{\"type\":\"Feature\",\n \"properties\":{\"name\":\"" + name +
               "\"},\n \"geometry\":{\"type\":\"Point\",\"coordinates\":" + coordinates + "}}\n";
    } else {
      lines += "{\"type\":\"Feature\",\"properties\":{\"name\":\"" + name +
               "\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":" + coordinates + "}}\n";
    }
    if (odd) lines += "\n";  // an empty line between two Features is no Feature
  }
  Write("many.geojsonl", lines);
  const ProgramResult result = Run({"many.geojsonl", "out.csv"});
  EXPECT_EQ(result.exit_status, 0);
  // Every third Feature takes three lines: the names of Features 3003 and 7779
  // are on lines 5004 and 12965, and Feature 5001 ends on line 8336.
  EXPECT_EQ(
      result.err,
      "poiconv: many.geojsonl:5004: U+4E2D has no Windows-1252 character, read as '?'\n"
      "poiconv: many.geojsonl:8336: a point without valid coordinates is skipped\n"
      "poiconv: many.geojsonl:12965: U+4E2D has no Windows-1252 character, read as '?'\n"
      "records 7999, deleted 0, replaced characters 2, skipped point without coordinates 1\n");
}

TEST_F(GeoJsonRunTest, MalformedInputEndsTheRunAndLeavesTheOldOutput) {
  Write("in.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":[\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1,2]}}\n"
        "{\"type\":\"Feature\"}\n]}\n");
  Write("out.csv", "old\r\n");
  const ProgramResult result = Run({"in.geojson", "out.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "poiconv: in.geojson:3:1: Eingabefile fehlerhaft (Missing a comma or ']' after an "
            "array element)\n"
            "run failed after 1 record\n");
  EXPECT_EQ(Read(Path("out.csv")), "old\r\n");

  // A sequence named as a GeoJSON file gets a hint.
  Write("seq.json", "{\"type\":\"Feature\"}\n{\"type\":\"Feature\"}\n");
  EXPECT_EQ(Run({"seq.json", "out.csv"}).err,
            "poiconv: seq.json:2:1: Eingabefile fehlerhaft (a second JSON text after the first: "
            "--from geojsonseq may be meant)\n"
            "run failed\n");
  EXPECT_EQ(Run({"--from", "geojsonseq", "seq.json", "out.csv"}).exit_status, 0);
}

TEST_F(BigInput, AGeoJsonTextCostsAboutItsOwnSize) {
  Write(
      "huge.geojsonl",
      R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},"properties":{"name":")" +
          BigText() + "\"}}\n");
  const ProgramResult result = Run({"-q", "huge.geojsonl", "out.csv"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(std::filesystem::file_size(Path("out.csv")), kBigTextSize + 23);
#ifndef POICONV_SANITIZED  // the sanitizers' own memory would be counted
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  const long peak_mib = children.ru_maxrss / 1024;  // of the largest child: poiconv
  EXPECT_LT(peak_mib, 4 * 64) << "the text is 64 MiB";
#endif
}

TEST_F(GeoJsonRunTest, ViewListsEveryFieldButTheLine) {
  Write("in.geojsonl", R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},)"
                       R"("properties":{"name":"a","poiconv:text7":"t"}})"
                       "\n");
  const ProgramResult result = Run({"--view", "in.geojsonl"});
  ASSERT_EQ(result.exit_status, 0);
  const std::string& listing = result.out;
  EXPECT_NE(listing.find("  Varno Header:  Dynamic POI\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  Text7:         t\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("  X2:            1.00000\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("Zeile"), std::string::npos) << listing;
}

}  // namespace
