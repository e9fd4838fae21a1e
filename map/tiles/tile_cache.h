// The disk cache of downloaded tiles, in the user's cache folder, one folder
// per source: .../poiconv/tiles/HOST-HASH/Z/X/Y. A file's modification time is
// the moment the server said the tile stops being fresh (Cache-Control's
// max-age or Expires), so that the cache keeps no second file per tile. A
// tile the server gave an ETag or a Last-Modified has them in a few lines
// before its bytes, to ask the server whether a stale tile is still good.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "map/tiles/tile_math.h"

using TileClock = std::chrono::system_clock;

// $XDG_CACHE_HOME/poiconv/tiles, else ~/.cache/poiconv/tiles; empty when neither is known.
std::filesystem::path DefaultTileCacheFolder();

// How long a server lets a tile be used without asking again, from its
// response's headers; a response that says nothing is kept a week, as
// OpenStreetMap's tile usage policy asks at the least.
struct Freshness {
  std::optional<std::int64_t> max_age;  // seconds, from Cache-Control
  std::optional<TileClock::time_point> expires;
  std::optional<TileClock::time_point> date;  // the server's clock, to read Expires against
  bool no_store = false;                      // no-store or no-cache: kept for this run only
};
inline constexpr std::chrono::seconds kDefaultFreshness = std::chrono::hours(24 * 7);

// Takes in one response header line (name: value), case-insensitive names.
void ReadFreshnessHeader(std::string_view line, Freshness& freshness);
// When the tile received at now stops being fresh.
TileClock::time_point FreshUntil(const Freshness& freshness, TileClock::time_point now);
// An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT"), in any locale.
std::optional<TileClock::time_point> ParseHttpDate(std::string_view text);

// What a server said identifies a tile's bytes, for asking it later whether
// they changed (If-None-Match, If-Modified-Since); empty when it said nothing.
struct TileValidators {
  std::string etag;
  std::string last_modified;

  bool Empty() const { return etag.empty() && last_modified.empty(); }
};

// Takes in one response header line, as ReadFreshnessHeader does. A value
// too long or with control characters in it is not kept.
void ReadValidatorHeader(std::string_view line, TileValidators& validators);

struct CachedTile {
  std::string bytes;
  bool fresh = false;  // a stale tile is shown while it is fetched again
  TileValidators validators;
};

class TileCache {
 public:
  // folder holds every source's tiles; location names the source (its URL template).
  TileCache(std::filesystem::path folder, std::string_view location);

  bool Enabled() const { return !folder_.empty(); }
  std::optional<CachedTile> Load(const TileKey& key, TileClock::time_point now) const;
  // Writes the tile beside its place and renames it there, so that a reader
  // never sees half a tile; a failure only costs the cache.
  void Store(const TileKey& key, std::string_view bytes, TileClock::time_point fresh_until,
             const TileValidators& validators = {}) const;
  // The server said the tile has not changed: it is fresh again until then.
  void Refresh(const TileKey& key, TileClock::time_point fresh_until) const;

 private:
  std::filesystem::path TilePath(const TileKey& key) const;
  std::filesystem::path folder_;  // this source's folder
};
