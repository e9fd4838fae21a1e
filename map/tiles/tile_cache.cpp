/*
 * Keeps downloaded tiles on disk and works out from response headers how long each may be used.
 * The header readers take one line at a time and gather a Freshness and a TileValidators;
 * FreshUntil turns the former into a moment, which Store writes as the file's modification time
 * and Load compares with the present. Validators travel in a short text head before the tile's
 * bytes, written by Store and removed by TakeValidators using the same parser as for responses.
 * Disk failures are not reported: a failed Load looks like a tile that was never stored.
 */
#include "map/tiles/tile_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

#include "map/tiles/tile_image.h"
#include "map/tiles/tile_source.h"
#include "record/ascii_text.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// Accepts only text that is a number from end to end: "3600" passes, while "3600s", an empty text
// and a value too large for 64 bits give nothing.
std::optional<std::int64_t> Number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void ReadCacheControl(std::string_view value, Freshness& freshness) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view directive = Trimmed(value.substr(0, comma));
    // Moves on past the comma, or to an empty view after the last directive, which ends the loop.
    // For "public, max-age=3600" the first round ignores "public" and the second, once trimmed,
    // yields 3600.
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    if (EqualIgnoringAsciiCase(directive, "no-store") ||
        EqualIgnoringAsciiCase(directive, "no-cache")) {
      freshness.no_store = true;
    } else if (directive.size() > 8 && EqualIgnoringAsciiCase(directive.substr(0, 8), "max-age=")) {
      freshness.max_age = Number(directive.substr(8));
    }
  }
}

// The first line of a cached tile that has validators, before them.
constexpr std::string_view kValidatorsLine = "poiconv tile validators\n";
constexpr std::size_t kMostValidatorLength = 256;
constexpr std::string_view kEtagName = "ETag";
constexpr std::string_view kLastModifiedName = "Last-Modified";

// The validators at the start of a cached file, taken off its bytes.
TileValidators TakeValidators(std::string& bytes) {
  TileValidators validators;
  if (!bytes.starts_with(kValidatorsLine)) return validators;
  // The search begins at the newline that ends the first line, so a head without any validators is
  // recognized too.
  const std::size_t end = bytes.find("\n\n", kValidatorsLine.size() - 1);
  // A head without its closing blank line leaves no way to tell where the tile starts, so
  // everything is dropped and Load treats the tile as missing.
  if (end == std::string::npos) {
    bytes.clear();
    return validators;
  }
  // The view takes in the last line's newline, so each find below succeeds and each round shortens
  // it. It points into bytes, which is why the erase waits until the loop is done.
  std::string_view lines(bytes.data() + kValidatorsLine.size(), end + 1 - kValidatorsLine.size());
  while (!lines.empty()) {
    const std::size_t newline = lines.find('\n');
    ReadValidatorHeader(lines.substr(0, newline), validators);
    lines.remove_prefix(newline + 1);
  }
  bytes.erase(0, end + 2);
  return validators;
}

// Works in whole seconds, the same precision that Load reads back. The access time is set to the
// same moment.
bool SetModificationTime(int file, TileClock::time_point when) {
  const std::time_t seconds = TileClock::to_time_t(when);
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return futimens(file, times) == 0;
}

// FNV-1a: a short, stable name for a source's folder.
std::uint64_t NameHash(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : text) {
    // The cast keeps the hash equal on platforms where char is signed and where it is not. Any
    // change to the hash gives sources new folder names, and tiles already stored are no longer
    // found.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

std::string SourceFolderName(std::string_view location) {
  std::string name;
  for (const char c : UrlHost(location)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    // Everything outside letters, digits, '.' and '-' becomes '_', so a host cannot add a path
    // separator. The hash covers the whole location and so keeps two templates on one host apart.
    name += plain ? c : '_';
  }
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(NameHash(location)));
  return (name.empty() ? "source" : name) + "-" + hash;
}

}  // namespace

// Relative values are ignored, since they would make the cache depend on the working directory. An
// empty result passed to TileCache turns the cache off.
std::filesystem::path DefaultTileCacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/')
    return std::filesystem::path(cache) / "poiconv" / "tiles";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".cache" / "poiconv" / "tiles";
  }
  return {};
}

void ReadFreshnessHeader(std::string_view line, Freshness& freshness) {
  // Splits at the first colon only, because dates contain more of them. A status line such as
  // "HTTP/1.1 200 OK" has none and is skipped.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = Trimmed(line.substr(0, colon));
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (EqualIgnoringAsciiCase(name, "cache-control")) {
    ReadCacheControl(value, freshness);
  } else if (EqualIgnoringAsciiCase(name, "expires")) {
    // An Expires that is no date ("0", "-1") means already expired.
    freshness.expires = ParseHttpDate(value).value_or(TileClock::time_point{});
  } else if (EqualIgnoringAsciiCase(name, "date")) {
    freshness.date = ParseHttpDate(value);
  }
}

void ReadValidatorHeader(std::string_view line, TileValidators& validators) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = Trimmed(line.substr(0, colon));
  const std::string_view value = Trimmed(line.substr(colon + 1));
  // The value is later written as one line of the cached file and sent in a request header; a
  // newline inside would break either. A refused value also clears one taken from an earlier line.
  const bool plain = !value.empty() && value.size() <= kMostValidatorLength &&
                     std::none_of(value.begin(), value.end(), [](char c) {
                       return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                     });
  if (EqualIgnoringAsciiCase(name, kEtagName)) {
    validators.etag = plain ? std::string(value) : "";
  } else if (EqualIgnoringAsciiCase(name, kLastModifiedName)) {
    validators.last_modified = plain ? std::string(value) : "";
  }
}

TileClock::time_point FreshUntil(const Freshness& freshness, TileClock::time_point now) {
  if (freshness.no_store) return now;
  // max-age wins over Expires, which is read against the server's own clock.
  if (freshness.max_age)
    return now + std::chrono::seconds(std::max<std::int64_t>(0, *freshness.max_age));
  if (freshness.expires) {
    // Only the span between the server's two times is used, so a wrong local clock does no harm:
    // Date 08:00 and Expires 09:00, received at 10:30 local time, give 11:30.
    const TileClock::time_point server_now = freshness.date.value_or(now);
    return now + std::chrono::duration_cast<TileClock::duration>(*freshness.expires - server_now);
  }
  return now + kDefaultFreshness;
}

std::optional<TileClock::time_point> ParseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT"
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  text = Trimmed(text);
  // The format has fixed columns, so the fields are cut out by position: in the example the day is
  // at 5, the month at 8, the year at 12 and the time from 17.
  if (text.size() != 29 || text[3] != ',' || text.substr(26) != "GMT") return std::nullopt;
  std::tm time{};
  const auto field = [&](std::size_t at, std::size_t length) {
    return Number(text.substr(at, length));
  };
  const auto day = field(5, 2), year = field(12, 4), hour = field(17, 2), minute = field(20, 2),
             second = field(23, 2);
  if (!day || !year || !hour || !minute || !second) return std::nullopt;
  int month = -1;
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (text.substr(8, 3) == kMonths[i]) month = int(i);
  }
  if (month < 0) return std::nullopt;
  time.tm_mday = int(*day);
  time.tm_mon = month;
  time.tm_year = int(*year) - 1900;
  time.tm_hour = int(*hour);
  time.tm_min = int(*minute);
  time.tm_sec = int(*second);
  // timegm reads the fields as UTC, where mktime would apply the local time zone.
  return TileClock::from_time_t(timegm(&time));
}

TileCache::TileCache(std::filesystem::path folder, std::string_view location) {
  if (!folder.empty()) folder_ = folder / SourceFolderName(location);
}

std::filesystem::path TileCache::TilePath(const TileKey& key) const {
  return folder_ / std::to_string(key.z) / std::to_string(key.x) / std::to_string(key.y);
}

std::optional<CachedTile> TileCache::Load(const TileKey& key, TileClock::time_point now) const {
  if (!Enabled()) return std::nullopt;
  const int file = open(TilePath(key).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::nullopt;
  struct stat status {};
  CachedTile tile;
  // Room for the largest tile and its head. Names, separators and newlines take at most 24 bytes
  // beyond the two values, within the 64 added here. Larger files are not read at all.
  const std::uint64_t most =
      kMostTileBytes + kValidatorsLine.size() + 2 * kMostValidatorLength + 64;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      std::uint64_t(status.st_size) <= most) {
    tile.bytes.resize(std::size_t(status.st_size));
    const ssize_t got = read(file, tile.bytes.data(), tile.bytes.size());
    // A short read counts as a missing tile, not as a truncated one.
    if (got != ssize_t(tile.bytes.size())) tile.bytes.clear();
    tile.fresh = TileClock::from_time_t(status.st_mtim.tv_sec) > now;
  }
  close(file);
  tile.validators = TakeValidators(tile.bytes);
  if (tile.bytes.empty()) return std::nullopt;
  return tile;
}

void TileCache::Store(const TileKey& key, std::string_view bytes, TileClock::time_point fresh_until,
                      const TileValidators& validators) const {
  if (!Enabled()) return;
  const std::filesystem::path path = TilePath(key);
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return;
  std::filesystem::path temporary = path;
  // Process and thread are part of the name, so that parallel writers of one tile do not write
  // into each other's file. It lies in the same folder because rename cannot cross file systems.
  temporary += ".part" + std::to_string(getpid()) + "-" +
               std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return;
  std::string head;
  if (!validators.Empty()) {
    head = kValidatorsLine;
    if (!validators.etag.empty()) head += std::string(kEtagName) + ": " + validators.etag + "\n";
    if (!validators.last_modified.empty())
      head += std::string(kLastModifiedName) + ": " + validators.last_modified + "\n";
    head += "\n";
  }
  bool written = write(file, head.data(), head.size()) == ssize_t(head.size());
  written = write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && written;
  // Set after the last write, which would itself change the time, and before the rename, so that a
  // reader never sees a tile with the wrong moment. "&& written" stands last here and below so
  // that each call runs, above all close.
  written = SetModificationTime(file, fresh_until) && written;
  written = close(file) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::filesystem::remove(temporary, error);
  }
}

void TileCache::Refresh(const TileKey& key, TileClock::time_point fresh_until) const {
  if (!Enabled()) return;
  // Neither O_CREAT nor O_TRUNC: a tile removed meanwhile is not recreated empty, and the stored
  // bytes and validators stay as they are.
  const int file = open(TilePath(key).c_str(), O_WRONLY | O_CLOEXEC);
  if (file < 0) return;
  SetModificationTime(file, fresh_until);
  close(file);
}
