#include "formats/content_check.h"

#include "formats/file_kinds.h"
#include "io/byte_stream.h"
#include "record/windows1252.h"

namespace {

constexpr std::string_view kZipSignatures[] = {"PK\x03\x04", "PK\x05\x06"};
constexpr char kRecordSeparator = '\x1E';
constexpr std::string_view kBzip2Signature = "BZh";
constexpr std::string_view kGzipSignature = "\x1F\x8B";
// A PBF file's first blob header: its 4-byte length, then the field of its
// type, "OSMHeader".
constexpr std::string_view kPbfHeaderType = "\x0A\x09OSMHeader";

bool LooksLikePbf(std::string_view bytes) {
  return bytes.size() >= 4 + kPbfHeaderType.size() && bytes.substr(4).starts_with(kPbfHeaderType);
}
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view SkipSpace(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  return text;
}

// The ASCII characters UTF-16 begins with, up to its first unit beyond ASCII:
// enough to see an XML document's root.
std::string AsciiOfUtf16(std::string_view bytes, bool little_endian) {
  std::string ascii;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const char low = bytes[little_endian ? at : at + 1];
    const char high = bytes[little_endian ? at + 1 : at];
    if (high != 0 || low <= 0) break;
    ascii += low;
  }
  return ascii;
}

// The name of an XML document's root element without its prefix, when the
// text reaches it: declarations, comments and a document type come first.
std::optional<std::string_view> XmlRootName(std::string_view text) {
  text = SkipSpace(text);
  while (text.starts_with('<')) {
    std::string_view close = ">";
    if (text.starts_with("<?")) {
      close = "?>";
    } else if (text.starts_with("<!--")) {
      close = "-->";
    } else if (text.starts_with("<!")) {
      if (text.find('[') < text.find('>')) close = "]>";  // a document type with declarations
    } else {
      text.remove_prefix(1);
      const auto end = text.find_first_of(" \t\r\n/>");
      if (end == std::string_view::npos) return std::nullopt;
      std::string_view name = text.substr(0, end);
      if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
        name.remove_prefix(colon + 1);
      }
      return name;
    }
    const auto end = text.find(close);
    if (end == std::string_view::npos) return std::nullopt;
    text = SkipSpace(text.substr(end + close.size()));
  }
  return std::nullopt;
}

ContentLook LookOfXml(std::string_view text) {
  const std::optional<std::string_view> root = XmlRootName(text);
  if (root == "gpx") return ContentLook::gpx;
  if (root == "kml") return ContentLook::kml;
  if (root == "osm") return ContentLook::osm;
  return ContentLook::unclear;
}

// An object that begins with a member or ends at once: a CSV name rarely
// begins with '{', and never so.
bool LooksLikeJsonObject(std::string_view text) {
  if (!text.starts_with('{')) return false;
  text = SkipSpace(text.substr(1));
  return text.empty() || text.front() == '"' || text.front() == '}';
}

// DAT widens each 8-bit character to a unit whose high byte is 0, so the
// units of the first record's texts have mostly 0 high bytes.
bool LooksLikeDatTexts(std::string_view bytes) {
  std::size_t texts = 0;
  std::size_t units = 0;
  std::size_t wide = 0;
  for (std::size_t at = 0; texts < kRecordTexts.size() && at + 1 < bytes.size(); at += 2) {
    if (bytes[at] == '\0') {
      ++texts;  // the unit that ends a text
      continue;
    }
    ++units;
    wide += bytes[at + 1] != '\0';
  }
  return 2 * wide <= units;
}

// Two numbers, each followed by a comma, then the quoted name: "13.40495  , 52.52001  , "A;B"".
bool IsAscDataLine(std::string_view line) {
  for (int number = 0; number < 2; ++number) {
    line = SkipSpace(line);
    const auto end = line.find_first_not_of("+-.0123456789eE");
    if (end == 0 || end == std::string_view::npos) return false;
    line = SkipSpace(line.substr(end));
    if (!line.starts_with(',')) return false;
    line.remove_prefix(1);
  }
  return SkipSpace(line).starts_with('"');
}

// Whether the first line of text that is no ASC comment is an ASC data line.
bool LooksLikeAsc(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.size() <= 10 || line.front() == ';') continue;
    return IsAscDataLine(line);
  }
  return false;
}

// How a message names a kind.
std::string_view Title(TFileKind kind) {
  switch (kind) {
    case TFileKind::fkDat:
      return "DAT";
    case TFileKind::fkCsv:
      return "CSV";
    case TFileKind::fkAsc:
      return "ASC";
    case TFileKind::fkGpx:
      return "GPX";
    case TFileKind::fkKml:
      return "KML";
    case TFileKind::fkGeoJson:
      return "GeoJSON";
    case TFileKind::fkGeoJsonSeq:
      return "a GeoJSON text sequence";
    case TFileKind::fkTable:
      return "a table";
    case TFileKind::fkOsm:
      return "OpenStreetMap data";
  }
  return "";
}

bool Fits(TFileKind kind, ContentLook look) {
  switch (look) {
    case ContentLook::unclear:
      return true;
    case ContentLook::text:
      // An exchange reader tells itself what is wrong with a text it cannot parse.
      return kind != TFileKind::fkDat;
    case ContentLook::dat:
      return kind == TFileKind::fkDat;
    case ContentLook::gpx:
      return kind == TFileKind::fkGpx;
    case ContentLook::kml:
    case ContentLook::zip:
      return kind == TFileKind::fkKml;
    case ContentLook::json:
    case ContentLook::json_sequence:
      return kind == TFileKind::fkGeoJson || kind == TFileKind::fkGeoJsonSeq;
    case ContentLook::osm:
    case ContentLook::compressed:
      return kind == TFileKind::fkOsm;
  }
  return true;
}

// The kind that reads content of this look, and how the message says what it looks like.
std::pair<TFileKind, std::string> ReaderOf(ContentLook look, std::string_view first_bytes) {
  switch (look) {
    case ContentLook::unclear:
    case ContentLook::text:
      if (LooksLikeAsc(first_bytes)) return {TFileKind::fkAsc, "ASC text"};
      return {TFileKind::fkCsv, "CSV text"};
    case ContentLook::dat:
      return {TFileKind::fkDat, "DAT"};
    case ContentLook::gpx:
      return {TFileKind::fkGpx, "GPX"};
    case ContentLook::kml:
      return {TFileKind::fkKml, "KML"};
    case ContentLook::zip:
      return {TFileKind::fkKml, "a KMZ archive"};
    case ContentLook::json:
      return {TFileKind::fkGeoJson, "GeoJSON"};
    case ContentLook::json_sequence:
      return {TFileKind::fkGeoJsonSeq, "a GeoJSON text sequence"};
    case ContentLook::osm:
      return {TFileKind::fkOsm, "OpenStreetMap data"};
    case ContentLook::compressed:
      return {TFileKind::fkOsm, "compressed data"};
  }
  return {TFileKind::fkCsv, "CSV text"};
}

}  // namespace

ContentLook LookOfContent(std::string_view first_bytes) {
  std::string_view bytes = first_bytes;
  if (bytes.size() < 2) return ContentLook::unclear;  // not one 16-bit unit
  for (std::string_view signature : kZipSignatures) {
    if (bytes.starts_with(signature)) return ContentLook::zip;
  }
  if (bytes.starts_with(kBzip2Signature) || bytes.starts_with(kGzipSignature)) {
    return ContentLook::compressed;
  }
  if (LooksLikePbf(bytes)) return ContentLook::osm;
  // UTF-16 shows by its byte-order mark or by an XML document's first '<'.
  if (bytes.starts_with(kUtf16LittleEndianMark) || bytes.starts_with(std::string_view("<\0", 2))) {
    if (bytes.starts_with(kUtf16LittleEndianMark)) bytes.remove_prefix(2);
    return LookOfXml(AsciiOfUtf16(bytes, true));
  }
  if (bytes.starts_with(kUtf16BigEndianMark) || bytes.starts_with(std::string_view("\0<", 2))) {
    if (bytes.starts_with(kUtf16BigEndianMark)) bytes.remove_prefix(2);
    return LookOfXml(AsciiOfUtf16(bytes, false));
  }
  // No text of the 8-bit kinds holds a 0 byte, and every DAT record does.
  if (bytes.find('\0') != std::string_view::npos) {
    return LooksLikeDatTexts(bytes) ? ContentLook::dat : ContentLook::unclear;
  }
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  bytes = SkipSpace(bytes);
  if (bytes.starts_with(kRecordSeparator)) return ContentLook::json_sequence;
  if (LooksLikeJsonObject(bytes)) return ContentLook::json;
  if (bytes.starts_with('<')) {
    if (const ContentLook xml = LookOfXml(bytes); xml != ContentLook::unclear) return xml;
  }
  return ContentLook::text;
}

std::optional<std::string> ContentMismatch(TFileKind kind, std::string_view first_bytes,
                                           std::string_view path) {
  const ContentLook look = LookOfContent(first_bytes);
  if (Fits(kind, look)) {
    // The zip reader seeks in the file, which a pipe cannot.
    if (path != kStandardStreamName) return std::nullopt;
    if (kind == TFileKind::fkOsm) {
      return std::string(
          "OpenStreetMap data is read from a file, not from standard input: name the file");
    }
    if (look != ContentLook::zip) return std::nullopt;
    return std::string("a KMZ archive is read from a file, not from standard input: name the file");
  }
  const auto [reader, looks_like] = ReaderOf(look, first_bytes);
  return "the content looks like " + looks_like + ", not " + std::string(Title(kind)) +
         ": --from " + std::string(KindInfo(reader).name) + " reads it";
}
