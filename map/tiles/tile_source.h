// Where a map's raster tiles come from: a URL template of the common XYZ
// scheme or an MBTiles file, with the zoom range it serves and the text that
// credits it. Nothing else in the map knows where tiles come from.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "map/tiles/tile_math.h"

enum class TileSourceKind { url, mbtiles };

struct TileSource {
  TileSourceKind kind = TileSourceKind::url;
  std::string location;  // the URL template, or the MBTiles file's path
  int min_zoom = 0;
  int max_zoom = 19;
  std::string attribution;  // UTF-8, drawn at the map's bottom right
};

// OpenStreetMap's standard tiles, which ask to be credited so.
inline constexpr std::string_view kOpenStreetMapTiles =
    "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
inline constexpr std::string_view kOpenStreetMapAttribution = "\u00a9 OpenStreetMap contributors";

// What --basemap or the window's choice names: "builtin" gives no source,
// "osm" OpenStreetMap, an http or https URL with {z}, {x} and {y} a template,
// a name ending in .mbtiles that file. attribution, when not empty, replaces
// the default credit (OpenStreetMap's, a URL's host, an MBTiles file's own).
// On a wrong word returns nothing and says why in error.
std::optional<TileSource> TileSourceOfWord(std::string_view word, std::string_view attribution,
                                           std::string& error);

// Whether the word names the built-in map only.
bool IsBuiltInBasemap(std::string_view word);

// The URL of one tile: the template with {z}, {x} and {y} replaced by the numbers.
std::string TileUrl(std::string_view url_template, const TileKey& key);

// The host of an http or https URL, without user, port or path; empty for another URL.
std::string UrlHost(std::string_view url);
