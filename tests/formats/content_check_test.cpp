// The check of a file's content against the kind it is read as: what the
// first bytes look like, and the refusal that names the kind that reads them.
#include "formats/content_check.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/device/dat_format.h"
#include "io/byte_stream.h"

namespace {

using namespace std::string_literals;

// Two DAT records as the DAT writer writes them.
std::string DatBytes() {
  // The bytes come from the real DAT writer rather than a literal, so a change to the format that
  // the content check does not follow makes these tests fail.
  TPoiRecord record;
  record.Header = "Dynamic POI";
  record.Name = "Berlin";
  record.Remark = "Mitte";
  record.X = 13.404954;
  record.Y = 52.520007;
  std::string bytes;
  {
    // The block ends the writer's life before bytes is returned, so that output it still holds has
    // reached the string.
    ByteWriter writer(&bytes);
    WriteDatRecord(writer, record);
    WriteDatRecord(writer, record);
  }
  return bytes;
}

// The ASCII text as UTF-16, each character a unit.
std::string Utf16(std::string_view text, bool little_endian) {
  // Correct for ASCII only, where the high byte of each unit is 0: '<' becomes 3C 00 in
  // little-endian and 00 3C in big-endian order. No byte-order mark is added; a case that wants
  // one puts it in front.
  std::string units;
  for (const char c : text) {
    // The braces matter: they list two characters, the zero byte included. With parentheses the
    // first argument would be taken as a count.
    units += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  }
  return units;
}

const std::string kCsv = "Berlin,Mitte,13.404954,52.520007,10117,Berlin,Unter den Linden,1\r\n";
// Begins with a comment line. By its look it is text, just as kCsv is, but the refusal for DAT
// must still tell the two apart and name --from asc here and --from csv there.
const std::string kAsc = "; POIs\r\n13.40495  , 52.52001  , \"Berlin;Mitte\"\r\n";
// The gpx element is never closed: the check sees only the beginning of a file, so an unfinished
// document must do.
const std::string kGpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"1\" lon=\"2\"/>";

TEST(ContentCheckTest, FirstBytesShowTheirKind) {
  // Literals with zero bytes carry the s suffix, which keeps their full length. The first zip row
  // has 8 bytes; as a plain C string it would end after 5, at its first zero.
  const struct {
    const char* why;
    std::string bytes;
    // Where the bytes settle nothing, the answer depends on what they are: no bytes, a single one
    // or unknown binary data are unclear, while readable characters fall back to text. That goes
    // for an HTML root, for a comment too long to see past, and for a name in braces, although {}
    // alone is JSON.
    ContentLook look;
  } cases[] = {
      {"nothing to see", "", ContentLook::unclear},
      {"a DAT cut in its first unit", "D", ContentLook::unclear},
      {"CSV", kCsv, ContentLook::text},
      {"ASC", kAsc, ContentLook::text},
      {"DAT", DatBytes(), ContentLook::dat},
      {"DAT cut in its first text", DatBytes().substr(0, 9), ContentLook::dat},
      {"GPX", kGpx, ContentLook::gpx},
      {"GPX after a byte-order mark and blank lines", "\xEF\xBB\xBF\r\n\r\n" + kGpx,
       ContentLook::gpx},
      {"KML after a comment and a document type",
       "<?xml version=\"1.0\"?><!-- made by hand --><!DOCTYPE kml [<!ENTITY a \"b\">]>\n"
       "<kml xmlns=\"http://www.opengis.net/kml/2.2\">",
       ContentLook::kml},
      {"a root with a prefix", "<k:kml xmlns:k=\"http://www.opengis.net/kml/2.2\">",
       ContentLook::kml},
      {"UTF-16 GPX with its mark", "\xFF\xFE" + Utf16(kGpx, true), ContentLook::gpx},
      {"UTF-16 big-endian KML without a mark", Utf16("<kml>", false), ContentLook::kml},
      {"another XML root is text", "<html><body>", ContentLook::text},
      {"an XML root beyond the bytes looked at", "<!-- " + std::string(5000, '-'),
       ContentLook::text},
      {"a zip archive", "PK\x03\x04\x14\0\0\0"s, ContentLook::zip},
      {"an empty zip archive", "PK\x05\x06"s + std::string(18, '\0'), ContentLook::zip},
      {"a GeoJSON object", "\xEF\xBB\xBF {\n  \"type\": \"FeatureCollection\"", ContentLook::json},
      {"an empty object", "{}", ContentLook::json},
      {"a record separator first", "\x1E{\"type\":\"Feature\"}\n", ContentLook::json_sequence},
      {"a CSV name in braces", "{Cafe},Bar,1,2,,,,\r\n", ContentLook::text},
      {"binary units that are not 8-bit characters", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s,
       ContentLook::unclear},
  };
  // LookOfContent gets the bytes alone, with no file name or expected kind. Weighing the look
  // against a kind is left to ContentMismatch, tested below.
  for (const auto& c : cases) EXPECT_EQ(LookOfContent(c.bytes), c.look) << c.why;
}

TEST(ContentCheckTest, AnotherKindIsRefusedWithTheOptionThatReadsIt) {
  // A mismatch is not refused in each case. Text is refused for DAT but passes for GPX, where the
  // XML reader reports it, and ASC passes as CSV. A kind also takes its near relatives: KML a zip
  // archive, GeoJSON a text sequence and the reverse, OSM compressed data.
  const struct {
    const char* why;
    std::string bytes;
    // The kind the file is to be read as, not the one its bytes show. The message names both, and
    // the --from option in it belongs to the bytes.
    TFileKind kind;
    const char* message;  // nothing when the bytes may be of kind
  } cases[] = {
      {"GPX named .csv", kGpx, TFileKind::fkCsv,
       "the content looks like GPX, not CSV: --from gpx reads it"},
      {"KML read as GPX", "<kml>", TFileKind::fkGpx,
       "the content looks like KML, not GPX: --from kml reads it"},
      {"KMZ read as ASC", "PK\x03\x04"s, TFileKind::fkAsc,
       "the content looks like a KMZ archive, not ASC: --from kml reads it"},
      {"GeoJSON read as DAT", "{\"type\":\"Point\"}", TFileKind::fkDat,
       "the content looks like GeoJSON, not DAT: --from geojson reads it"},
      {"a sequence read as GPX", "\x1E{}", TFileKind::fkGpx,
       "the content looks like a GeoJSON text sequence, not GPX: --from geojsonseq reads it"},
      {"DAT read as CSV", DatBytes(), TFileKind::fkCsv,
       "the content looks like DAT, not CSV: --from dat reads it"},
      {"DAT read as GeoJSON", DatBytes(), TFileKind::fkGeoJson,
       "the content looks like DAT, not GeoJSON: --from dat reads it"},
      {"CSV read as DAT", kCsv, TFileKind::fkDat,
       "the content looks like CSV text, not DAT: --from csv reads it"},
      {"ASC read as DAT", kAsc, TFileKind::fkDat,
       "the content looks like ASC text, not DAT: --from asc reads it"},
      // What may be of the kind is read; the reader tells what else is wrong.
      {"DAT", DatBytes(), TFileKind::fkDat, nullptr},
      {"an empty DAT", "", TFileKind::fkDat, nullptr},
      {"ASC read as CSV", kAsc, TFileKind::fkCsv, nullptr},
      {"a KMZ read as KML", "PK\x03\x04"s, TFileKind::fkKml, nullptr},
      {"a sequence in a .json", "\x1E{}", TFileKind::fkGeoJson, nullptr},
      {"lines of JSON read as a sequence", "{}\n{}", TFileKind::fkGeoJsonSeq, nullptr},
      {"CSV read as GPX: the XML reader says what it found", kCsv, TFileKind::fkGpx, nullptr},
      // OpenStreetMap: PBF by its first blob header, XML by its root, compressed XML.
      {"PBF read as DAT", "\0\0\0\x0d\x0a\x09OSMHeader\x18"s, TFileKind::fkDat,
       "the content looks like OpenStreetMap data, not DAT: --from osm reads it"},
      {"OSM XML read as GPX", "<?xml version=\"1.0\"?>\n<osm version=\"0.6\">", TFileKind::fkGpx,
       "the content looks like OpenStreetMap data, not GPX: --from osm reads it"},
      {"bzip2 read as CSV", "BZh91AY&SY"s, TFileKind::fkCsv,
       "the content looks like compressed data, not CSV: --from osm reads it"},
      {"GPX read as OSM", "<gpx>", TFileKind::fkOsm,
       "the content looks like GPX, not OpenStreetMap data: --from gpx reads it"},
      {"PBF", "\0\0\0\x0d\x0a\x09OSMHeader\x18"s, TFileKind::fkOsm, nullptr},
      {"gzip-compressed XML", "\x1f\x8b\x08\0"s, TFileKind::fkOsm, nullptr},
  };
  for (const auto& c : cases) {
    // The name "in" has no extension to hint at a kind and is not "-", which stands for standard
    // input, so these rows depend on kind and bytes alone.
    const std::optional<std::string> mismatch = ContentMismatch(c.kind, c.bytes, "in");
    // A null message marks a row whose bytes must be let through; it has to be caught here, before
    // it is compared as a string.
    if (c.message == nullptr) {
      EXPECT_EQ(mismatch, std::nullopt) << c.why;
    } else {
      // If the bytes were wrongly let through, "(read)" takes the place of the missing message:
      // the row fails with a readable text instead of dereferencing an empty optional.
      EXPECT_EQ(mismatch.value_or("(read)"), c.message) << c.why;
    }
  }
  // The zip reader needs a file it can seek in.
  EXPECT_EQ(ContentMismatch(TFileKind::fkKml, "PK\x03\x04", "-"),
            "a KMZ archive is read from a file, not from standard input: name the file");
  // Plain KML passes from standard input, so it is the archive and not the kind that needs a file.
  // With OSM it is the kind: its refusal below comes although the content fits.
  EXPECT_EQ(ContentMismatch(TFileKind::fkKml, "<kml>", "-"), std::nullopt);
  // OSM is read twice, which a pipe cannot give.
  EXPECT_EQ(ContentMismatch(TFileKind::fkOsm, "<osm>", "-"),
            "OpenStreetMap data is read from a file, not from standard input: name the file");
}

}  // namespace
