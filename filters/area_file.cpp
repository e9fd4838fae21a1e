// An Osmosis .poly file, as OpenStreetMap's extracts are cut with:
//
//   germany
//   1
//      5.8660 55.0580
//      ...
//   END
//   !2
//      8.6710 47.6940
//      ...
//   END
//   END
//
// The first line names it; each section is a ring of "lon lat" lines, up to
// END; a section whose name starts with '!' is a hole. The area is every
// ring without a '!' less every ring with one; a last END closes the file.
#include "filters/area_file.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "io/byte_stream.h"
#include "record/ascii_text.h"

namespace {

// Big enough for any country's outline at full detail, small enough to hold.
constexpr std::size_t kLargestAreaFile = std::size_t{256} << 20;

enum class AreaKind { geojson, kml, poly };

// Case does not matter, so "a.KML" counts as .kml. A path that is nothing but the extension does
// not match.
bool EndsWith(std::string_view path, std::string_view extension) {
  return path.size() > extension.size() &&
         EqualIgnoringAsciiCase(path.substr(path.size() - extension.size()), extension);
}

// A known extension decides, whatever the file holds; only without one is the first character
// looked at. What then looks like neither JSON nor XML goes to the .poly reader, which reports
// what it cannot read.
AreaKind KindOf(const std::string& path, std::string_view bytes) {
  if (EndsWith(path, ".geojson") || EndsWith(path, ".json")) return AreaKind::geojson;
  if (EndsWith(path, ".kml")) return AreaKind::kml;
  if (EndsWith(path, ".poly")) return AreaKind::poly;
  // Passes over blanks and the bytes of a UTF-8 byte order mark.
  const std::size_t first = bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first != std::string_view::npos && bytes[first] == '{') return AreaKind::geojson;
  if (first != std::string_view::npos && bytes[first] == '<') return AreaKind::kml;
  return AreaKind::poly;
}

// Takes off '\r' too, so that "END" is recognised in files with CRLF line ends.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A number as .poly files write them: "8.671", "-1.2E+01".
std::optional<double> PolyNumber(std::string_view text) {
  // from_chars takes a leading '-' but no '+'.
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "8.67x" is refused, and so is an empty text.
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string AtLine(std::size_t line, const std::string& text) {
  return std::to_string(line) + ": " + text;
}

}  // namespace

std::string RingError(const GeoRing& ring) {
  for (const GeoPoint& point : ring) {
    // Written as a negated range test so that NaN, which from_chars reads from "nan", is refused
    // as well.
    if (!(point.lon >= -180 && point.lon <= 180 && point.lat >= -90 && point.lat <= 90)) {
      return "a point outside -180 to 180 degrees east, -90 to 90 north";
    }
  }
  // A ring may repeat its first point at the end, and the repeat is no corner: four points closing
  // a triangle make three corners, while three points ending where they began make two and are
  // refused.
  std::size_t corners = ring.size();
  if (corners > 0 && ring.front().lon == ring.back().lon && ring.front().lat == ring.back().lat) {
    --corners;
  }
  return corners < 3 ? "a ring of fewer than three corners" : "";
}

// Goes line by line, either inside a section or between two. The rings gather in outlines and
// holes and reach areas only at the end, so a hole may come before the outlines, and a file with
// an error adds nothing.
std::string ReadPolyAreas(std::string_view bytes, AreaSet& areas) {
  std::vector<GeoRing> outlines, holes;
  GeoRing ring;
  bool in_section = false, hole = false, ended = false;
  std::size_t line_number = 0, section_line = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view line = Trimmed(bytes.substr(0, end));
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    ++line_number;
    // Inside a section a blank line is not passed over: it falls through to the point test and is
    // an error.
    if (line_number == 1 || (line.empty() && !in_section)) continue;  // the name; blank lines
    if (ended) return AtLine(line_number, "text after the last END");
    if (!in_section) {
      if (line == "END") {
        ended = true;
        continue;
      }
      in_section = true;
      hole = line.starts_with('!');
      section_line = line_number;
      ring.clear();
      continue;
    }
    if (line == "END") {
      // Names the line where the section starts, as the ring is wrong as a whole.
      if (std::string error = RingError(ring); !error.empty()) return AtLine(section_line, error);
      (hole ? holes : outlines).push_back(std::move(ring));
      // A moved-from vector has no certain contents, so the ring is made empty again.
      ring = {};
      in_section = false;
      continue;
    }
    const std::size_t blank = line.find_first_of(" \t");
    const std::optional<double> lon = PolyNumber(line.substr(0, blank));
    // The blank is tested first, as substr would throw on npos. Trimming allows several blanks
    // between the numbers; a third number on the line makes it an error.
    const std::optional<double> lat =
        blank == std::string_view::npos ? std::nullopt : PolyNumber(Trimmed(line.substr(blank)));
    if (!lon || !lat) return AtLine(line_number, "not a point \"lon lat\" nor END");
    ring.push_back({*lon, *lat});
  }
  if (in_section) return AtLine(line_number, "the file ends inside a section: END is missing");
  if (outlines.empty()) return AtLine(line_number, "no ring without '!': the file holds no area");
  areas.AddPolygon(std::move(outlines), std::move(holes));
  return "";
}

std::variant<std::shared_ptr<const AreaSet>, std::string> ReadAreaFile(const std::string& path) {
  ByteReader input;
  std::string error;
  if (!input.Open(path, error)) return path + ": " + error;
  std::string bytes;
  // An empty piece ends the loop at the end of the file and on a failed read alike; Error() tells
  // them apart afterwards.
  for (std::string_view piece = input.Buffered(); !piece.empty(); piece = input.Buffered()) {
    // Tested before the append, so that bytes never grows past the limit.
    if (bytes.size() + piece.size() > kLargestAreaFile) {
      return path + ": larger than " + std::to_string(kLargestAreaFile >> 20) + " MiB";
    }
    bytes.append(piece);
    input.Skip(piece.size());
  }
  if (!input.Error().empty()) return path + ": " + input.Error();
  auto areas = std::make_shared<AreaSet>();
  switch (KindOf(path, bytes)) {
    case AreaKind::geojson:
      error = ReadGeoJsonAreas(bytes, *areas);
      break;
    case AreaKind::kml:
      error = ReadKmlAreas(bytes, *areas);
      break;
    case AreaKind::poly:
      error = ReadPolyAreas(bytes, *areas);
      break;
  }
  // A reader's error begins with its line, so no blank follows the colon: "a.poly:7: ...".
  if (!error.empty()) return path + ":" + error;
  // Done after the last polygon is in and before the set is handed out as const.
  areas->Index();
  return std::shared_ptr<const AreaSet>(std::move(areas));
}
