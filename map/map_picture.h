// Map pictures as files: PNG, SVG or PDF, chosen by the name's extension.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "map/map_renderer.h"

enum class PictureKind { png, svg, pdf };

// The kind the extension after the name's last '.' names, in any letter case.
std::optional<PictureKind> PictureKindOfName(std::string_view path);

// Draws scene in view (its size in pixels; points for SVG and PDF) into a
// file at path. The file replaces an existing one only once it is complete,
// as the conversions' outputs do. On failure returns false and sets error.
bool WriteMapPicture(const std::string& path, PictureKind kind, const MapView& view,
                     const MapScene& scene, std::string& error);
