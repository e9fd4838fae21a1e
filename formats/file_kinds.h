// Every kind of POI file, once: its name, the file names that name it, what it
// holds, and its reader and writer. The pass, the command line and the
// benchmarks all go through this table; adding a kind is adding a row.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "formats/record_io.h"
#include "record/poi_record.h"

struct FileKindInfo {
  TFileKind kind;
  std::string_view name;  // as --from and --to take it, lower case
  // Extensions after the last '.' that name the kind, in any letter case. The
  // device kinds are named by a name's last three characters instead.
  std::array<std::string_view, 2> extensions;
  std::string_view read_only_extension = {};  // names the kind for reading only
  // Ends of names, after a '.', that name a read-only kind: "osm.bz2", so
  // that a compression's extension does not hide the kind before it.
  std::array<std::string_view, 4> read_only_endings = {};
  std::string_view holds;  // one line for --help
  // A kind of the device and the window: 8-bit texts, named by its last
  // three characters, and an empty input still yields one record.
  bool device = false;
  bool text_lines = false;    // CSV and ASC: --in-encoding and --out-encoding apply
  bool degrees_only = false;  // holds WGS 84 degrees by definition: no Mercator metres
  std::unique_ptr<RecordReader> (*open_reader)(const ReaderSource& source);
  std::unique_ptr<RecordWriter> (*open_writer)(const WriterTarget& target);  // null: read only
};

std::span<const FileKindInfo> FileKinds();
const FileKindInfo& KindInfo(TFileKind kind);

// The kind named by a word such as "csv" or "geojson", in any ASCII letter case.
std::optional<TFileKind> KindFromWord(std::string_view word);
// The device kind named by the last three characters of a path, in any ASCII
// letter case: the window's rule. A name shorter than three characters is
// compared whole, so names none.
std::optional<TFileKind> KindFromPathEnd(std::string_view path);
// The kind a file name gives on the command line: the extension after the
// last '.' when it names a kind that is not a device kind, otherwise the last
// three characters. for_writing leaves out the read-only extensions.
std::optional<TFileKind> KindFromName(std::string_view path, bool for_writing);
// Whether the name's extension names a kind that can be read but not written
// (".kmz", ".osm.pbf").
bool IsReadOnlyName(std::string_view path);
// The extension a file of the kind gets, without the dot.
std::string_view ExtensionOf(TFileKind kind);
