// A tile's bytes made into a picture Cairo can draw: PNG through Cairo
// itself, JPEG through libjpeg, opened when the first JPEG tile comes.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// Bytes beyond this make no tile: a source that sends more is wrong.
inline constexpr std::size_t kMostTileBytes = std::size_t{1} << 20;
// Pixels a side beyond this make no tile either (tiles are 256 or 512).
inline constexpr int kMostTileSide = 1024;

using TileSurface = std::shared_ptr<cairo_surface_t>;

// The picture the bytes hold, or null with the reason in error (not a PNG or
// a JPEG, damaged, too large); never throws and never ends the program.
TileSurface DecodeTile(std::string_view bytes, std::string& error);

// The bytes a decoded tile takes in memory.
std::size_t TileSurfaceBytes(cairo_surface_t* surface);
