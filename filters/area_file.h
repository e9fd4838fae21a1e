// --within FILE: the polygons of a GeoJSON, KML or Osmosis .poly file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "filters/area_set.h"

// The areas of the file, or why it cannot be used: "FILE:LINE: what".
std::variant<std::shared_ptr<const AreaSet>, std::string> ReadAreaFile(const std::string& path);

// The readers of each kind, over the file's bytes; errors are "LINE: what".
// Each adds its polygons to areas; one that finds none says so.
std::string ReadGeoJsonAreas(std::string_view bytes, AreaSet& areas);
std::string ReadKmlAreas(std::string_view bytes, AreaSet& areas);
std::string ReadPolyAreas(std::string_view bytes, AreaSet& areas);

// Whether a ring read from a file is one: at least three corners, every
// point in degrees; empty when it is, else what is wrong.
std::string RingError(const GeoRing& ring);
