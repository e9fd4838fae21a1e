/*
 * Reads tiles and metadata from an SQLite database through functions looked up at run time. The
 * constructor opens the database and prepares one tile query, which Tile then binds, steps and
 * resets for each lookup, while Metadata prepares a query of its own each time. ReadMetadata turns
 * the stored text into a zoom range and a plain-text credit for a TileSource. The connection and
 * the prepared query are shared state without locking, so calls must not overlap. After a failed
 * opening the object stays usable, and its lookups find nothing.
 */
#include "map/tiles/mbtiles.h"

#include <sqlite3.h>

#include <charconv>
#include <string_view>
#include <utility>

#include "io/shared_library.h"

namespace {

struct LibSqlite {
  decltype(&sqlite3_open_v2) OpenV2;
  decltype(&sqlite3_close_v2) CloseV2;
  decltype(&sqlite3_errmsg) Errmsg;
  decltype(&sqlite3_prepare_v2) PrepareV2;
  decltype(&sqlite3_bind_int64) BindInt64;
  decltype(&sqlite3_bind_text) BindText;
  decltype(&sqlite3_step) Step;
  decltype(&sqlite3_column_blob) ColumnBlob;
  decltype(&sqlite3_column_bytes) ColumnBytes;
  decltype(&sqlite3_column_text) ColumnText;
  decltype(&sqlite3_reset) Reset;
  decltype(&sqlite3_finalize) Finalize;
  std::string error;
};

const LibSqlite& Sqlite() {
  static const LibSqlite functions = [] {
    static SharedLibrary library(POICONV_LIBSQLITE3_SONAME);
    LibSqlite found;
    library.Find(found.OpenV2, "sqlite3_open_v2");
    library.Find(found.CloseV2, "sqlite3_close_v2");
    library.Find(found.Errmsg, "sqlite3_errmsg");
    library.Find(found.PrepareV2, "sqlite3_prepare_v2");
    library.Find(found.BindInt64, "sqlite3_bind_int64");
    library.Find(found.BindText, "sqlite3_bind_text");
    library.Find(found.Step, "sqlite3_step");
    library.Find(found.ColumnBlob, "sqlite3_column_blob");
    library.Find(found.ColumnBytes, "sqlite3_column_bytes");
    library.Find(found.ColumnText, "sqlite3_column_text");
    library.Find(found.Reset, "sqlite3_reset");
    library.Find(found.Finalize, "sqlite3_finalize");
    found.error = library.Error();
    return found;
  }();
  return functions;
}

// The whole text must be a number within 0 to kMostTileZoom: "12" gives 12, while "12.0", " 12"
// and "-1" give nothing, and ReadMetadata then falls back to its default.
std::optional<int> ZoomOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  int zoom = 0;
  const auto [end, status] = std::from_chars(text->data(), text->data() + text->size(), zoom);
  if (status != std::errc() || end != text->data() + text->size()) return std::nullopt;
  if (zoom < 0 || zoom > kMostTileZoom) return std::nullopt;
  return zoom;
}

// The few character references a credit uses, as UTF-8.
std::string WithoutEntities(const std::string& html) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&copy;", "\u00a9"}, {"&amp;", "&"},   {"&lt;", "<"},
      {"&gt;", ">"},        {"&quot;", "\""}, {"&nbsp;", " "}};
  std::string text;
  // A single pass that never looks again at what it has written: "&amp;lt;" becomes "&lt;", not
  // "<". An unknown reference is copied through character by character.
  for (std::size_t at = 0; at < html.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (html.compare(at, entity.size(), entity) != 0) continue;
      text += character;
      at += entity.size();
      replaced = true;
      break;
    }
    if (!replaced) text += html[at++];
  }
  return text;
}

}  // namespace

MbtilesFile::MbtilesFile(const std::string& path) {
  const LibSqlite& sqlite = Sqlite();
  if (!sqlite.error.empty()) {
    error_ = sqlite.error;
    return;
  }
  sqlite3* database = nullptr;
  // Read-only and never created: a wrong name must not leave an empty database behind.
  if (sqlite.OpenV2(path.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it holds the message and must be
    // closed. The message is copied into error_ first, because closing frees it.
    error_ = database ? sqlite.Errmsg(database) : "cannot be opened";
    if (database) sqlite.CloseV2(database);
    return;
  }
  // Kept before the query is prepared, so that the destructor closes the database even if that
  // step fails.
  database_ = database;
  sqlite3_stmt* query = nullptr;
  if (sqlite.PrepareV2(database,
                       "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 "
                       "AND tile_row = ?3",
                       -1, &query, nullptr) != SQLITE_OK) {
    error_ = std::string("no MBTiles file (") + sqlite.Errmsg(database) + ")";
    return;
  }
  tile_query_ = query;
}

MbtilesFile::~MbtilesFile() {
  if (database_ == nullptr) return;
  // The statement belongs to the connection and goes first; sqlite3_close_v2 would otherwise put
  // off the real closing until it is finalized.
  if (tile_query_ != nullptr) Sqlite().Finalize(static_cast<sqlite3_stmt*>(tile_query_));
  Sqlite().CloseV2(static_cast<sqlite3*>(database_));
}

std::optional<std::string> MbtilesFile::Metadata(const char* name) {
  if (database_ == nullptr) return std::nullopt;
  const LibSqlite& sqlite = Sqlite();
  sqlite3_stmt* query = nullptr;
  if (sqlite.PrepareV2(static_cast<sqlite3*>(database_),
                       "SELECT value FROM metadata WHERE name = ?1", -1, &query,
                       nullptr) != SQLITE_OK) {
    return std::nullopt;
  }
  std::optional<std::string> value;
  // SQLITE_STATIC means that SQLite keeps the pointer without copying, so name must stay valid
  // until the query is finalized.
  sqlite.BindText(query, 1, name, -1, SQLITE_STATIC);
  if (sqlite.Step(query) == SQLITE_ROW) {
    const unsigned char* text = sqlite.ColumnText(query, 0);
    // Copied at once, since the text belongs to the statement and is gone after Finalize. A NULL
    // value and a missing row both end as no value.
    if (text != nullptr) value = reinterpret_cast<const char*>(text);
  }
  sqlite.Finalize(query);
  return value;
}

void MbtilesFile::ReadMetadata(TileSource& source) {
  // Text that is missing or malformed leaves that end of the range wide open: 0 below,
  // kMostTileZoom above.
  source.min_zoom = ZoomOf(Metadata("minzoom")).value_or(0);
  source.max_zoom = ZoomOf(Metadata("maxzoom")).value_or(kMostTileZoom);
  if (source.attribution.empty()) {
    // The metadata's credit may be HTML; its text is what the map can show.
    std::string text;
    // Tags go before references are replaced, so an escaped "&lt;" survives as a visible "<". For
    // example, "<b>&copy; Maps</b>" becomes "&copy; Maps" here and "© Maps" below. A '<' that is
    // never closed drops the rest.
    bool in_tag = false;
    for (const char c : Metadata("attribution").value_or("")) {
      if (c == '<') in_tag = true;
      if (!in_tag) text += c;
      if (c == '>') in_tag = false;
    }
    source.attribution = WithoutEntities(text).substr(0, 200);
  }
}

std::optional<std::string> MbtilesFile::Tile(const TileKey& key) {
  if (tile_query_ == nullptr) return std::nullopt;
  const LibSqlite& sqlite = Sqlite();
  auto* query = static_cast<sqlite3_stmt*>(tile_query_);
  sqlite.BindInt64(query, 1, key.z);
  sqlite.BindInt64(query, 2, key.x);
  // The file counts rows from the south: at zoom 2, with four rows, y 0 is stored as row 4 - 1 - 0
  // = 3.
  sqlite.BindInt64(query, 3, FlippedRow(key));
  std::optional<std::string> bytes;
  if (sqlite.Step(query) == SQLITE_ROW) {
    const void* blob = sqlite.ColumnBlob(query, 0);
    const int length = sqlite.ColumnBytes(query, 0);
    // SQLite returns a null pointer for an empty blob, so such a row gives an empty string,
    // distinct from the missing row's nullopt.
    bytes = std::string(static_cast<const char*>(blob), blob ? std::size_t(length) : 0);
  }
  // Comes after the copy because it invalidates the blob pointer, and is needed before the
  // parameters can be bound again.
  sqlite.Reset(query);
  return bytes;
}
