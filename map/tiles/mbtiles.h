// An MBTiles file: an SQLite database of tiles, rows counted from the south
// (TMS) where the XYZ grid counts from the north. SQLite is opened when the
// first MBTiles file is.
#pragma once

#include <optional>
#include <string>

#include "map/tiles/tile_source.h"

class MbtilesFile {
 public:
  // Opens the file read-only; Error() tells why it cannot be read.
  explicit MbtilesFile(const std::string& path);
  ~MbtilesFile();
  MbtilesFile(const MbtilesFile&) = delete;
  MbtilesFile& operator=(const MbtilesFile&) = delete;

  const std::string& Error() const { return error_; }
  // Sets the zoom range and, where the source gives none, the credit from the file's metadata.
  void ReadMetadata(TileSource& source);
  // The tile's bytes; nothing where the file has none. One thread at a time.
  std::optional<std::string> Tile(const TileKey& key);

 private:
  std::optional<std::string> Metadata(const char* name);

  void* database_ = nullptr;    // sqlite3*
  void* tile_query_ = nullptr;  // sqlite3_stmt*
  std::string error_;
};

// The TMS row of an XYZ row, and back: the same flip.
inline std::int64_t FlippedRow(const TileKey& key) {
  return (std::int64_t{1} << key.z) - 1 - key.y;
}
