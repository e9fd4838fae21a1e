/*
 * Picks the tiles for a view, asks the loader for them and paints what is already in memory rather
 * than waiting for the rest. TilesOfView settles the zoom and the keys; DrawTileLayer hands these
 * to the loader before it looks any of them up, so a tile missing now can be there at a later
 * drawing. DrawTilePart stretches a picture over its own square and clips it to the square to be
 * filled, which serves exact and coarser tiles alike. DrawAttribution works apart from the loader,
 * on the source and the view.
 */
#include "map/tiles/tile_layer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAttributionSize = 10;  // points of lettering, times the scale
constexpr double kAttributionPadding = 3;
// About 260 MiB of decoded tiles; a 1600 x 1000 picture needs some 50.
constexpr std::size_t kMostTilesInView = 1024;

// The tile's square in the view's pixels, its corners on whole pixels so that
// neighbours meet without a seam.
PixelRect TileRect(const MapView& view, const TileKey& key) {
  const MapBox box = TileBox(key);
  const MapPoint top_left = ToPixel(view, {box.left, box.top});
  const MapPoint bottom_right = ToPixel(view, {box.right, box.bottom});
  // Drawn sizes can differ by a pixel: edges at 0, 200.4 and 400.8 round to 0, 200 and 401,
  // squares of 200 and 201.
  return {std::round(top_left.x), std::round(top_left.y), std::round(bottom_right.x),
          std::round(bottom_right.y)};
}

// Draws the part of surface, the tile source_key, that covers the tile target.
void DrawTilePart(cairo_t* cairo, const MapView& view, cairo_surface_t* surface,
                  const TileKey& source_key, const PixelRect& target) {
  const PixelRect whole = TileRect(view, source_key);
  const double side = cairo_image_surface_get_width(surface);
  const double across = cairo_image_surface_get_height(surface);
  // A square rounded to nothing would give a scale of zero, which puts the Cairo context into an
  // error state and stops all later drawing.
  if (whole.right <= whole.left || whole.bottom <= whole.top) return;
  cairo_save(cairo);
  // For an exact tile the clip equals its own square; for a coarser one it keeps the picture off
  // the neighbours.
  cairo_rectangle(cairo, target.left, target.top, target.right - target.left,
                  target.bottom - target.top);
  cairo_clip(cairo);
  cairo_translate(cairo, whole.left, whole.top);
  cairo_scale(cairo, (whole.right - whole.left) / side, (whole.bottom - whole.top) / across);
  cairo_set_source_surface(cairo, surface, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cairo);
  // Bilinear filtering reads just past the picture's edge; without padding it would blend in
  // transparency there and show seams.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  const bool exact = whole.right - whole.left == side && whole.bottom - whole.top == across;
  cairo_pattern_set_filter(pattern, exact ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_paint(cairo);
  cairo_restore(cairo);
}

}  // namespace

std::vector<TileKey> TilesOfView(const MapView& view, const TileSource& source, double scale) {
  MapView tile_view = view;
  // Just this copy is coarsened. At scale 2 the metres per pixel double and the zoom falls by one,
  // while the keys still come from the real view.
  tile_view.metres_per_pixel *= scale;
  int z = TileZoomOf(tile_view);
  if (z < source.min_zoom) return {};
  z = std::min(z, source.max_zoom);
  std::vector<TileKey> keys = TilesInView(view, z);
  // A very large picture takes coarser tiles rather than gigabytes of them.
  while (keys.size() > kMostTilesInView && z > source.min_zoom) keys = TilesInView(view, --z);
  return keys;
}

bool DrawTileLayer(cairo_t* cairo, const MapView& view, TileLoader& tiles, double scale) {
  const std::vector<TileKey> keys = TilesOfView(view, tiles.Source(), scale);
  tiles.Request(keys);
  bool drawn = false;
  for (const TileKey& key : keys) {
    const PixelRect target = TileRect(view, key);
    if (TileSurface surface = tiles.Find(key)) {
      DrawTilePart(cairo, view, surface.get(), key, target);
      drawn = true;
      continue;
    }
    // Meanwhile the nearest coarser tile in memory, scaled up; else the built-in map shows.
    for (int z = key.z - 1; z >= std::max(0, tiles.Source().min_zoom); --z) {
      // The shift keeps the key's copy of the world (x -1 gives -1), so the parent's square lies
      // over the target; Find wraps x for the lookup alone.
      const TileKey parent = ParentTile(key, z);
      if (TileSurface surface = tiles.Find(parent)) {
        DrawTilePart(cairo, view, surface.get(), parent, target);
        drawn = true;
        break;
      }
    }
  }
  return drawn;
}

PixelRect DrawAttribution(cairo_t* cairo, const MapView& view, const TileSource& source,
                          double scale) {
  if (source.attribution.empty())
    return {view.width * 1.0, view.height * 1.0, view.width * 1.0, view.height * 1.0};
  cairo_save(cairo);
  UseFont(cairo, kAttributionSize * scale, false);
  cairo_font_extents_t font;
  cairo_font_extents(cairo, &font);
  const double padding = kAttributionPadding * scale;
  const double width = TextWidth(cairo, source.attribution) + 2 * padding;
  const double height = font.ascent + font.descent + 2 * padding;
  const PixelRect box{view.width - width, view.height - height, double(view.width),
                      double(view.height)};
  cairo_rectangle(cairo, box.left, box.top, width, height);
  SetColour(cairo, 0xffffff, 0.75);
  cairo_fill(cairo);
  SetColour(cairo, kTextColour);
  // Cairo places text by its baseline, so the ascent is added to the top edge.
  cairo_move_to(cairo, box.left + padding, box.top + padding + font.ascent);
  cairo_show_text(cairo, source.attribution.c_str());
  cairo_restore(cairo);
  return box;
}
