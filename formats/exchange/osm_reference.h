// How the exchange kinds carry the OpenStreetMap object a POI was made of,
// so that it can be traced back: "osm_type" and "osm_id" in GeoJSON's
// properties, poiconv:osm ("node/123") in GPX and KML.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "record/poi_record.h"

inline constexpr std::string_view kOurOsm = "osm";
inline constexpr std::string_view kGeoJsonOsmType = "osm_type";
inline constexpr std::string_view kGeoJsonOsmId = "osm_id";

// "node", "way" or "relation"; empty for no type.
std::string_view OsmTypeWord(char type);
// 'n', 'w' or 'r' for such a word; 0 for another.
char OsmTypeOfWord(std::string_view word);
// A decimal id, with an optional '-' as hand-made files have; nothing for another text.
std::optional<std::int64_t> ParseOsmId(std::string_view text);

// "node/123"
std::string OsmReferenceText(const OsmReference& reference);
std::optional<OsmReference> ParseOsmReference(std::string_view text);
