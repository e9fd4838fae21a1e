// Whether a file's first bytes fit the kind it is to be read as. A file of
// one kind read as another gives garbage records (a GPX file read as CSV is
// one POI at 0,0), so a pass refuses it before it reads a record, naming the
// kind the file looks like.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "record/poi_record.h"

// How many of a file's first bytes the check looks at.
inline constexpr std::size_t kContentCheckSize = 4096;

// What a file's first bytes show of its kind.
enum class ContentLook {
  unclear,        // nothing that rules a kind in or out
  text,           // 8-bit text without a 0 byte: CSV or ASC, or an exchange kind gone wrong
  dat,            // 16-bit texts whose high bytes are mostly 0
  gpx,            // XML whose root is <gpx>
  kml,            // XML whose root is <kml>
  zip,            // a zip archive: KMZ
  json,           // a JSON object
  json_sequence,  // a JSON text sequence: the record separator first
  osm,            // OpenStreetMap PBF, or XML whose root is <osm>
  compressed,     // bzip2 or gzip: OpenStreetMap XML is the kind read so
};

ContentLook LookOfContent(std::string_view first_bytes);

// Why the file at path that begins with first_bytes is not read as kind: the
// kind it looks like and the option that reads it, or that a zip archive is
// not read from standard input. Nothing when it may be read as kind.
std::optional<std::string> ContentMismatch(TFileKind kind, std::string_view first_bytes,
                                           std::string_view path = {});
