/*
 * Turns the word that names a basemap into a TileSource, and a URL template with a key into the
 * URL of one tile; nothing is opened or fetched here. TileSourceOfWord tries the built-in map, the
 * osm shorthand, a URL and a file name in that order, and UrlSource turns down templates that
 * TileUrl could not fill. UrlHost serves both as a check of the URL and as its default credit.
 */
#include "map/tiles/tile_source.h"

#include <array>

#include "record/ascii_text.h"

namespace {

// TileUrl picks the number by position in this array and steps three characters at a time, so
// order and length both matter.
constexpr std::array<std::string_view, 3> kPlaceholders = {"{z}", "{x}", "{y}"};

bool StartsWithIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualIgnoringAsciiCase(text.substr(0, start.size()), start);
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  // The length is tested first: with a shorter text the subtraction would wrap round and substr
  // would throw.
  return text.size() >= end.size() &&
         EqualIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

// The URL a template gives must be the template's with only the numbers put in:
// no blank or control character that would let a request say more.
bool PlainUrlCharacters(std::string_view url) {
  for (const char c : url) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
  }
  return true;
}

std::optional<TileSource> UrlSource(std::string_view word, std::string& error) {
  if (!StartsWithIgnoringCase(word, "http://") && !StartsWithIgnoringCase(word, "https://")) {
    error = "the basemap URL '" + std::string(word) + "' is no http or https URL";
    return std::nullopt;
  }
  for (const std::string_view placeholder : kPlaceholders) {
    if (word.find(placeholder) == std::string_view::npos) {
      error = "the basemap URL '" + std::string(word) + "' has no " + std::string(placeholder) +
              ": use a template such as https://tiles.example.org/{z}/{x}/{y}.png";
      return std::nullopt;
    }
  }
  if (!PlainUrlCharacters(word) || UrlHost(word).empty()) {
    error = "the basemap URL '" + std::string(word) + "' is no usable URL";
    return std::nullopt;
  }
  TileSource source;
  source.location = word;
  source.attribution = UrlHost(word);
  return source;
}

}  // namespace

bool IsBuiltInBasemap(std::string_view word) { return word.empty() || word == "builtin"; }

std::optional<TileSource> TileSourceOfWord(std::string_view word, std::string_view attribution,
                                           std::string& error) {
  std::optional<TileSource> source;
  if (IsBuiltInBasemap(word)) {
    // Null here leaves error untouched, unlike the null for an unknown word.
    return std::nullopt;
  } else if (word == "osm") {
    source = TileSource{TileSourceKind::url, std::string(kOpenStreetMapTiles), 0, 19,
                        std::string(kOpenStreetMapAttribution)};
  } else if (word.find("://") != std::string_view::npos) {
    // Tested before the file ending, so a URL that ends in .mbtiles is held to the rules for
    // templates.
    source = UrlSource(word, error);
  } else if (EndsWithIgnoringCase(word, ".mbtiles")) {
    // The file's zoom range and credit are read from it when it is opened.
    source = TileSource{TileSourceKind::mbtiles, std::string(word), 0, kMostTileZoom, ""};
  } else {
    error = "unknown basemap '" + std::string(word) +
            "': use builtin, osm, an http(s) URL with {z}/{x}/{y} or a .mbtiles file";
  }
  // A credit given by the caller replaces the host name or the built-in credit; an empty one
  // leaves them.
  if (source && !attribution.empty()) source->attribution = attribution;
  return source;
}

std::string TileUrl(std::string_view url_template, const TileKey& key) {
  std::string url;
  url.reserve(url_template.size() + 16);
  std::size_t at = 0;
  while (at < url_template.size()) {
    bool replaced = false;
    for (std::size_t i = 0; i < kPlaceholders.size(); ++i) {
      // Placeholders may stand in any order and more than once. With key 3, 5, 2 the template
      // {z}/{y}/{x} gives 3/2/5. Near the end substr is shorter than three characters and matches
      // none.
      if (url_template.substr(at, 3) != kPlaceholders[i]) continue;
      url += std::to_string(i == 0 ? std::int64_t{key.z} : i == 1 ? key.x : key.y);
      at += 3;
      replaced = true;
      break;
    }
    if (!replaced) url += url_template[at++];
  }
  return url;
}

std::string UrlHost(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return "";
  const std::string_view scheme = url.substr(0, scheme_end);
  if (!EqualIgnoringAsciiCase(scheme, "http") && !EqualIgnoringAsciiCase(scheme, "https"))
    return "";
  std::string_view authority = url.substr(scheme_end + 3);
  // The path is cut off first, so that an @ or a colon in it is not taken for part of the host.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The last @ ends the user part, so u@host:8080 gives host.
  const std::size_t user_end = authority.rfind('@');
  if (user_end != std::string_view::npos) authority = authority.substr(user_end + 1);
  // Colons inside brackets belong to the host, so just what follows the closing one is dropped.
  // Without a closing bracket, find gives npos, adding one makes 0, and the result is empty, which
  // UrlSource refuses.
  if (authority.starts_with('[')) return std::string(authority.substr(0, authority.find(']') + 1));
  return std::string(authority.substr(0, authority.find(':')));
}
