#include "map/layers/basemap_layer.h"

#include <cmath>

#include "map/layers/clipping.h"
#include "map/layers/drawing.h"

namespace {

constexpr std::uint32_t kCoastColour = 0x8b9fae;
constexpr std::uint32_t kBorderColour = 0xb3a89a;

void DrawLand(cairo_t* cairo, const MapView& view, const Basemap& basemap, double scale) {
  const PixelRect guard = GuardRect(view);
  LineScratch scratch;
  cairo_new_path(cairo);
  for (const BasemapLine& ring : basemap.rings) {
    AppendClippedPolygon(cairo, ring.points, ring.box, view, guard, scratch);
  }
  SetColour(cairo, kLandColour);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cairo);

  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  for (const BasemapLine& border : basemap.borders) {
    AppendClippedPolyline(cairo, border.points, border.box, view, guard, scratch);
  }
  SetColour(cairo, kBorderColour);
  cairo_set_line_width(cairo, 0.8 * scale);
  cairo_stroke(cairo);
  for (const BasemapLine& coast : basemap.coasts) {
    AppendClippedPolyline(cairo, coast.points, coast.box, view, guard, scratch);
  }
  SetColour(cairo, kCoastColour);
  cairo_set_line_width(cairo, 0.7 * scale);
  cairo_stroke(cairo);
}

// The picture of the basemap for another view, moved and scaled to this one.
void ShowBasemapPicture(cairo_t* cairo, const MapView& view, const BasemapPicture& picture) {
  // Pixel p of this view shows what is at k p + origin in the picture, taken
  // as the copy of the world nearest this view (a drag may have gone round).
  MapView from = picture.view;
  from.centre.x = NearestCopy(view, from.centre).x;
  const double k = view.metres_per_pixel / from.metres_per_pixel;
  const MapPoint origin = ToPixel(from, ToMetres(view, {0, 0}));
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, k, 0, 0, k, origin.x, origin.y);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture.image);
  cairo_pattern_set_matrix(pattern, &matrix);
  const bool whole_pixels =
      k == 1 && origin.x == std::floor(origin.x) && origin.y == std::floor(origin.y);
  cairo_pattern_set_filter(pattern, whole_pixels ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_set_source(cairo, pattern);
  cairo_paint(cairo);
  cairo_pattern_destroy(pattern);
}

}  // namespace

void DrawBasemapLayer(cairo_t* cairo, const MapView& view, const MapScene& scene) {
  SetColour(cairo, kOceanColour);
  cairo_paint(cairo);
  if (scene.basemap != nullptr) {
    // Each copy of the world in view, so that a view across 180 degrees is
    // land on both sides, and no copy shows only the rings that reach over.
    for (const double shift : WorldCopies(view)) {
      MapView copy = view;
      copy.centre.x -= shift;
      DrawLand(cairo, copy, *scene.basemap, scene.scale);
    }
  } else if (scene.basemap_picture != nullptr && scene.basemap_picture->image != nullptr) {
    ShowBasemapPicture(cairo, view, *scene.basemap_picture);
  }
}

void DrawBasemap(cairo_t* cairo, const MapView& view, const Basemap& basemap, double scale) {
  MapScene scene;
  scene.basemap = &basemap;
  scene.scale = scale;
  cairo_save(cairo);
  DrawBasemapLayer(cairo, view, scene);
  cairo_restore(cairo);
}
