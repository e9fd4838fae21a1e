// GPX and KML through the built poiconv: round trips that give the bytes of
// the direct conversion, and what a user sees of bad and odd input.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "poiconv_run.h"
#include "support/big_input.h"

namespace {

// The yardstick is the direct conversion, not the input file, so whatever that conversion itself
// normalizes does not count as a loss on the way through XML.
class XmlKindsAppTest : public PoiconvRunTest {
 protected:
  // in → kind → out gives the bytes of in → out.
  void ExpectRoundTrip(const std::string& in, const std::string& out_kind) const {
    // Both passes use the same file names, so each overwrites the files of the one before. An
    // ASSERT that fails in here leaves this helper but not the test that called it; its later
    // calls still run.
    for (const char* kind : {"gpx", "kml"}) {
      SCOPED_TRACE(in + " through " + kind);
      ASSERT_EQ(Run({"-q", in, "direct." + out_kind}).exit_status, 0);
      ASSERT_EQ(Run({"-q", in, std::string("mid.") + kind}).exit_status, 0);
      const ProgramResult back = Run({"-q", std::string("mid.") + kind, "back." + out_kind});
      ASSERT_EQ(back.exit_status, 0) << back.err;
      // Even without a failure the way back must be silent: a warning about a file poiconv wrote
      // itself would be an error.
      EXPECT_EQ(back.err, "");
      EXPECT_TRUE(SameBytes(Read(Path("direct." + out_kind)), Read(Path("back." + out_kind))));
    }
  }
};

// A text of the bytes a DAT text can hold, which XML must carry somehow:
// umlauts, quotes, ampersands, angle brackets, every control byte.
std::string AwkwardText(std::mt19937& random, bool csv) {
  // "Stra\xDF" is cut before its "e" because a hex escape takes every hex digit that follows.
  // "]]>" may not stand literally in XML text, and an XML parser turns a bare CR into LF, so both
  // need special care in writing.
  static const char* const pieces[] = {
      "M\xFC"
      "nchen",
      "\"",
      "&",
      "<",
      ">",
      "'",
      "Stra\xDF"
      "e",
      "\x80",
      " ",
      "%",
      "%25",
      "\r",
      "\n",
      "\t",
      "]]>"};
  std::string text;
  // 0 to 5 pieces; 0 gives the empty text.
  const int count = static_cast<int>(random() % 6);
  for (int i = 0; i < count; ++i) {
    if (random() % 4 == 0) {
      // Any byte but 0; CSV lines end at CR, and Ctrl-Z ends a text file.
      char byte = static_cast<char>(1 + random() % 255);
      // A comma would start a new field and shift the rest of the line. LF may stay, since only CR
      // ends a line here.
      if (csv && (byte == '\r' || byte == '\x1A' || byte == ',')) byte = 'x';
      text += byte;
    } else {
      const std::string piece = pieces[random() % std::size(pieces)];
      // For CSV a CR piece is left out, not replaced, so a text can be empty even with a count
      // above 0. No other piece holds a character that CSV must avoid.
      if (!(csv && (piece == "\r"))) text += piece;
    }
  }
  return text;
}

// Each byte becomes a two-byte unit, low byte first, and a zero unit ends the text: "A" gives 41
// 00 00 00, the empty text 00 00. A zero byte inside the text would look like its end.
std::string DatText(const std::string& text) {
  std::string units;
  for (const char c : text) units += {c, '\0'};
  return units + std::string(2, '\0');
}

// Copies the double's bits in the machine's byte order. The length is passed along because many
// doubles contain zero bytes.
std::string DatDouble(double value) {
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  return std::string(bytes, 8);
}

TEST_F(XmlKindsAppTest, SamplesRoundTripToTheBytesOfTheDirectConversion) {
  ExpectRoundTrip(POICONV_SAMPLES "/cities.csv", "csv");
  ExpectRoundTrip(POICONV_SAMPLES "/cities.dat", "dat");
  ExpectRoundTrip(POICONV_SAMPLES "/cities.dat", "csv");
}

TEST_F(XmlKindsAppTest, ThousandsOfAwkwardPoisRoundTrip) {
  // A fixed seed repeats the same records in each run of a build, so a failure can be reproduced.
  std::mt19937 random(9);
  std::string dat, csv;
  for (int i = 0; i < 3000; ++i) {
    // DAT: nine texts, some empty (no blank), then the blocks and four doubles.
    for (int text = 0; text < 9; ++text) dat += DatText(AwkwardText(random, false));
    // Without the explicit length the string would end at its first zero byte.
    dat += std::string("\x01\0\0\0\0\0\0\0", 8);
    // Random bits cover tiny and huge values alike, so only an exact number text survives the byte
    // comparison. Infinities and NaN among them are replaced by 1 below.
    const double x = std::bit_cast<double>((std::uint64_t{random()} << 32) | random());
    // Dividing by 2^32 gives 0 up to but not including 1, hence y from -90 to just under 90: a
    // draw of 2147483648 gives 0.
    const double y = (static_cast<double>(random()) / 4294967296.0 - 0.5) * 180;
    dat += DatDouble(std::isfinite(x) ? x : 1) + DatDouble(y);
    // Two records in three repeat the first pair, the third has a pair of its own. Its -0.0
    // differs from 0 in the sign bit alone, which must survive too.
    dat += i % 3 ? DatDouble(std::isfinite(x) ? x : 1) + DatDouble(y)
                 : DatDouble(1490566.25) + DatDouble(-0.0);
    dat += std::string("\0\0\0\0\x02\0\0\0\x20\0\0\0\0\0\0\0", 16);

    std::string line = AwkwardText(random, true) + "," + AwkwardText(random, true) + ",";
    // The cast comes before the subtraction because unsigned arithmetic would wrap below zero. The
    // range is -180 to 179.99999 in steps of 0.00001.
    line += std::to_string((static_cast<int>(random() % 36000000) - 18000000) / 100000.0) + ",";
    line += std::to_string((static_cast<int>(random() % 18000000) - 9000000) / 100000.0) + ",";
    for (int text = 0; text < 4; ++text) line += AwkwardText(random, true) + ",";
    // Drops the comma after the last text, leaving eight fields even if that text is empty.
    line.pop_back();
    csv += line + "\r\n";
  }
  Write("awkward.dat", dat);
  Write("awkward.csv", csv);
  ExpectRoundTrip(Path("awkward.dat"), "dat");
  ExpectRoundTrip(Path("awkward.csv"), "csv");
}

TEST_F(XmlKindsAppTest, ViewListsEveryFieldButTheSourceLine) {
  const ProgramResult result = Run({"--view", POICONV_SAMPLES "/cities.gpx"});
  ASSERT_EQ(result.exit_status, 0);
  const std::string& view = result.out;
  EXPECT_TRUE(
      view.starts_with("Datensatz 1\n  Varno Header:  Dynamic POI\n  Name:          "
                       "Berlin\n"))
      << view;
  // The line breaks at both ends make this match the whole line, so extra digits would fail.
  EXPECT_NE(view.find("\n  Y2:            52.52001\n"), std::string::npos);
  EXPECT_EQ(view.find("Zeile"), std::string::npos);
}

TEST_F(XmlKindsAppTest, AKmzReadsAsItsKml) {
  ASSERT_EQ(Run({"-q", POICONV_SAMPLES "/cities.kmz", "from-kmz.csv"}).exit_status, 0);
  ASSERT_EQ(Run({"-q", POICONV_SAMPLES "/cities.kml", "from-kml.csv"}).exit_status, 0);
  EXPECT_TRUE(SameBytes(Read(Path("from-kml.csv")), Read(Path("from-kmz.csv"))));
  const ProgramResult written = Run({POICONV_SAMPLES "/cities.csv", "out.kmz"});
  // Status 2 and the hint mark a refused command line; input that fails while being read ends with
  // 1.
  EXPECT_EQ(written.exit_status, 2);
  EXPECT_EQ(written.err,
            "poiconv: out.kmz: this kind is read only; write .kml instead\n"
            "Try 'poiconv --help' for more information.\n");
}

TEST_F(XmlKindsAppTest, MalformedInputEndsWithLineAndColumnAndKeepsTheOldOutput) {
  Write("bad.gpx", "<gpx>\n<wpt lat=\"1\" lon=\"2\"><name>a</desc></wpt></gpx>");
  Write("bad.kml", "<kml><Placemark><name>a</name>");
  Write("out.csv", "old");
  // Column 36 is just past the wrong end tag: 21 characters for the wpt tag, 6 for the name tag, 1
  // for "a" and 7 for the end tag make 35. In bad.kml the text ends after 30 characters, hence 31.
  ProgramResult result = Run({"bad.gpx", "out.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "poiconv: bad.gpx:2:36: Eingabefile fehlerhaft (Opening and ending tag mismatch: name "
            "line 2 and desc)\n"
            "run failed\n");
  result = Run({"-q", "bad.kml", "out.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "poiconv: bad.kml:1:31: Eingabefile fehlerhaft (Premature end of data in tag "
            "Placemark)\n");
  // Checked after both failures: neither run may touch the file already there.
  EXPECT_EQ(Read(Path("out.csv")), "old");
}

TEST_F(XmlKindsAppTest, SkippedFeaturesAreCountedInTheSummary) {
  Write("in.gpx", "<gpx><wpt lat='1' lon='2'/><trk/><trk/><rte/>\n<wpt lat='x' lon='2'/></gpx>");
  const ProgramResult result = Run({"in.gpx", "out.csv"});
  // Skipped features are no failure. Empty tracks and routes count as well, and the warning gives
  // the line of the bad point.
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err,
            "poiconv: in.gpx:2: a point without valid coordinates is skipped: lat \"x\" is no "
            "number\n"
            "records 1, deleted 0, skipped track 2, skipped route 1, skipped point without "
            "coordinates 1\n");
}

TEST_F(XmlKindsAppTest, AnEmptyDocumentGivesNoRecordAndAValidOutput) {
  Write("empty.kml", "<kml xmlns='http://www.opengis.net/kml/2.2'><Document/></kml>");
  ASSERT_EQ(
      Run({"empty.kml", "out.gpx"}).err,
      "poiconv: empty.kml: no placemark with a point in the document\nrecords 0, deleted 0\n");
  // Starts at the character before the closing tag's line break, so the match shows that a tag
  // precedes it and that nothing follows. If the closing tag were absent, substr would throw.
  EXPECT_EQ(Read(Path("out.gpx")).substr(Read(Path("out.gpx")).find("\n</gpx>") - 1),
            ">\n</gpx>\n");
  ASSERT_EQ(Run({"-q", "out.gpx", "out.dat"}).exit_status, 0);
  EXPECT_EQ(Read(Path("out.dat")), "");  // no record, where an empty DAT input gives one
}

TEST_F(BigInput, AGpxTextCostsAboutItsOwnSize) {
  Write("huge.gpx", "<gpx><wpt lat='1' lon='2'><name>" + BigText() + "</name></wpt></gpx>");
  ASSERT_EQ(Run({"-q", "huge.gpx", "huge.kml"}).exit_status, 0);
  ASSERT_EQ(Run({"-q", "huge.kml", "huge.dat"}).exit_status, 0);
  // 92 bytes for a record of blanks, "Dynamic POI" for one blank, the name for another.
  EXPECT_EQ(Read(Path("huge.dat")).size(), 92 + 2 * 10 + 2 * (kBigTextSize - 1));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own memory would hide poiconv's
  // For children this is the peak of the largest one waited for, not a sum, so one limit covers
  // both conversions. Linux reports it in kilobytes, hence the factor 1024.
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_LT(usage.ru_maxrss * 1024, 3 * static_cast<long>(kBigTextSize));
#endif
}

}  // namespace
