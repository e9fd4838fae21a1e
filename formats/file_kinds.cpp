/*
 * Answers which kind of POI file a word or a file name stands for, and hands out that kind's row
 * with its reader and writer, from one constant table. KindFromName is the fullest lookup: it
 * tries the extensions of the rows that are not device kinds, for reading also their read-only
 * names, and last falls back on KindFromPathEnd, which looks at the device rows alone. The lookups
 * scan the rows in order and take the first match, so a new row must not claim a name that an
 * earlier one has.
 */
#include "formats/file_kinds.h"

#include <algorithm>

#include "formats/device/asc_format.h"
#include "formats/device/csv_format.h"
#include "formats/device/dat_format.h"
#include "formats/exchange/geojson/geojson_format.h"
#include "formats/exchange/xml/gpx_format.h"
#include "formats/exchange/xml/kml_format.h"
#include "formats/osm/osm_format.h"
#include "formats/table/table_format.h"
#include "record/ascii_text.h"

namespace {

// Unused slots of extensions and read_only_endings stay empty, so a lookup that walks them must
// skip empty entries. A device row needs a first extension of exactly three characters, since
// KindFromPathEnd compares it with a path's last three. The osm row has no writer and so leaves
// extensions empty: KindFromName then cannot pick it for writing.
const FileKindInfo kFileKinds[] = {
    {.kind = TFileKind::fkDat,
     .name = "dat",
     .extensions = {"dat"},
     .holds = "binary records: nine 16-bit texts, three fixed blocks, four doubles",
     .device = true,
     .open_reader = OpenDatReader,
     .open_writer = CreateDatWriter},
    {.kind = TFileKind::fkCsv,
     .name = "csv",
     .extensions = {"csv"},
     .holds = "one POI a line: Name,Remark,X,Y,PostCode,City,Street,HouseNumber",
     .device = true,
     .text_lines = true,
     .open_reader = OpenCsvReader,
     .open_writer = CreateCsvWriter},
    {.kind = TFileKind::fkAsc,
     .name = "asc",
     .extensions = {"asc"},
     .holds = "one POI a line: X  , Y  , \"Name;Remark\"",
     .device = true,
     .text_lines = true,
     .open_reader = OpenAscReader,
     .open_writer = CreateAscWriter},
    {.kind = TFileKind::fkGpx,
     .name = "gpx",
     .extensions = {"gpx"},
     .holds = "GPX 1.1: a POI is a waypoint",
     .degrees_only = true,
     .open_reader = OpenGpxReader,
     .open_writer = CreateGpxWriter},
    {.kind = TFileKind::fkKml,
     .name = "kml",
     .extensions = {"kml"},
     .read_only_extension = "kmz",
     .holds = "KML 2.2: a POI is a placemark with a point",
     .degrees_only = true,
     .open_reader = OpenKmlReader,
     .open_writer = CreateKmlWriter},
    {.kind = TFileKind::fkGeoJson,
     .name = "geojson",
     .extensions = {"geojson", "json"},
     .holds = "GeoJSON: a FeatureCollection of Point Features, or a lone Feature",
     .degrees_only = true,
     .open_reader = OpenGeoJsonReader,
     .open_writer = OpenGeoJsonWriter},
    {.kind = TFileKind::fkGeoJsonSeq,
     .name = "geojsonseq",
     .extensions = {"geojsons", "geojsonl"},
     .holds = "GeoJSON text sequence: one Point Feature a line, RS-led (RFC 8142) or not",
     .degrees_only = true,
     .open_reader = OpenGeoJsonSeqReader,
     .open_writer = OpenGeoJsonSeqWriter},
    {.kind = TFileKind::fkTable,
     .name = "table",
     .extensions = {"tsv"},
     .holds = "a spreadsheet's CSV or TSV: a header line names the columns (see --columns)",
     .open_reader = OpenTableReader,
     .open_writer = CreateTableWriter},
    {.kind = TFileKind::fkOsm,
     .name = "osm",
     .extensions = {},
     .read_only_endings = {"pbf", "osm", "osm.bz2", "osm.gz"},
     .holds = "OpenStreetMap PBF or XML: selected nodes and areas, read only",
     .degrees_only = true,
     .open_reader = OpenOsmReader,
     .open_writer = nullptr},
};

// The text after the last '.' of a name; empty when there is none.
std::string_view ExtensionAfterLastDot(std::string_view path) {
  // The whole path is searched, so "dir.gpx/file" gives "gpx/file", which names no kind. A name
  // that ends in its dot gives an empty text too.
  const auto dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

// Whether path ends in '.' and one of the kind's read-only endings.
bool HasReadOnlyEnding(const FileKindInfo& info, std::string_view path) {
  return std::any_of(info.read_only_endings.begin(), info.read_only_endings.end(),
                     [path](std::string_view ending) {
                       // The size test must come before the index, which would wrap below zero for
                       // a path no longer than the ending. For "map.osm.bz2" and "osm.bz2" the
                       // index is 11 - 7 - 1 = 3, the dot. An empty ending would match any path
                       // that ends in a dot.
                       return !ending.empty() && path.size() > ending.size() &&
                              path[path.size() - ending.size() - 1] == '.' &&
                              EqualIgnoringAsciiCase(path.substr(path.size() - ending.size()),
                                                     ending);
                     });
}

}  // namespace

std::span<const FileKindInfo> FileKinds() { return kFileKinds; }

const FileKindInfo& KindInfo(TFileKind kind) {
  for (const FileKindInfo& info : kFileKinds) {
    if (info.kind == kind) return info;
  }
  return kFileKinds[0];  // unreachable: every kind has its row
}

std::optional<TFileKind> KindFromWord(std::string_view word) {
  for (const FileKindInfo& info : kFileKinds) {
    // Only the kind's name counts here, not its extensions: "geojson" is found, "json" is not.
    if (EqualIgnoringAsciiCase(word, info.name)) return info.kind;
  }
  return std::nullopt;
}

std::optional<TFileKind> KindFromPathEnd(std::string_view path) {
  // Only the last three characters count, dot or not: "outASC" names ASC.
  if (path.size() > 3) path.remove_prefix(path.size() - 3);
  for (const FileKindInfo& info : kFileKinds) {
    if (info.device && EqualIgnoringAsciiCase(path, info.extensions[0])) return info.kind;
  }
  return std::nullopt;
}

std::optional<TFileKind> KindFromName(std::string_view path, bool for_writing) {
  const std::string_view extension = ExtensionAfterLastDot(path);
  for (const FileKindInfo& info : kFileKinds) {
    // Device rows wait for the fallback below. "places.csv" passes through this loop unmatched,
    // because the table kind lists only "tsv", and becomes the device's CSV.
    if (info.device || extension.empty()) continue;
    for (std::string_view named : info.extensions) {
      if (!named.empty() && EqualIgnoringAsciiCase(extension, named)) return info.kind;
    }
    if (!for_writing && !info.read_only_extension.empty() &&
        EqualIgnoringAsciiCase(extension, info.read_only_extension)) {
      return info.kind;
    }
    if (!for_writing && HasReadOnlyEnding(info, path)) return info.kind;
  }
  // For reading, the loop has already returned the kind of such a name, so this answers for
  // writing: "map.kmz" gives no kind, without asking the three-character rule.
  if (IsReadOnlyName(path)) return std::nullopt;
  return KindFromPathEnd(path);
}

bool IsReadOnlyName(std::string_view path) {
  const std::string_view extension = ExtensionAfterLastDot(path);
  return std::any_of(std::begin(kFileKinds), std::end(kFileKinds), [&](const FileKindInfo& info) {
    return (!info.read_only_extension.empty() &&
            EqualIgnoringAsciiCase(extension, info.read_only_extension)) ||
           HasReadOnlyEnding(info, path);
  });
}

std::string_view ExtensionOf(TFileKind kind) {
  const FileKindInfo& info = KindInfo(kind);
  // A kind without an extension of its own gets its first read-only ending, so the order in the
  // row matters: osm gives "pbf".
  return info.extensions[0].empty() ? info.read_only_endings[0] : info.extensions[0];
}
