// Tiles for the tests: solid-colour PNG and JPEG tiles, an MBTiles file, and
// the colour of a pixel of a decoded picture.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <map>
#include <string>

#include "map/tiles/tile_math.h"

// A tile of one colour, 0xRRGGBB.
std::string SolidPng(std::uint32_t rgb, int side = kTileSize);
std::string SolidJpeg(std::uint32_t rgb, int side = kTileSize);

// An MBTiles file at path holding tiles as given, their rows counted from the
// south as the format has them, and the metadata's name-value pairs.
void WriteMbtiles(const std::string& path, const std::map<TileKey, std::string>& tms_tiles,
                  const std::map<std::string, std::string>& metadata);

// The colour of a pixel as 0xRRGGBB.
std::uint32_t PixelColour(cairo_surface_t* image, int x, int y);

// Whether two colours differ by at most tolerance in each channel (JPEG is lossy).
bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance);
