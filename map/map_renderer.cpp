// The map is drawn in layers, bottom to top; each lives in map/layers/.
#include "map/map_renderer.h"

#include <vector>

#include "map/layers/basemap_layer.h"
#include "map/layers/graticule_layer.h"
#include "map/layers/overlays.h"
#include "map/tiles/tile_layer.h"

void MapRenderer::Reserve(int width, int height) { pois_.Reserve(width, height); }

void MapRenderer::Draw(cairo_t* cairo, const MapView& view, const MapScene& scene) {
  const double scale = scene.scale > 0 ? scene.scale : 1;
  cairo_save(cairo);
  cairo_rectangle(cairo, 0, 0, view.width, view.height);
  cairo_clip(cairo);
  DrawBasemapLayer(cairo, view, scene);
  // Their credit goes with the tiles: none while only the built-in map shows.
  const bool tiles_drawn =
      scene.tiles != nullptr && DrawTileLayer(cairo, view, *scene.tiles, scene.tile_scale);
  std::vector<GraticuleLabel> labels = DrawGraticuleLines(cairo, view, scene.language, scale);
  if (scene.region_box) DrawRegionBox(cairo, view);
  pois_.Draw(cairo, view, scene.pois, scale, scene.clusters);
  if (scene.pois != nullptr && scene.selected) {
    DrawSelection(cairo, view, *scene.pois, *scene.selected, scale);
  }
  if (scene.pois != nullptr && scene.highlighted) {
    DrawHighlight(cairo, view, *scene.pois, *scene.highlighted, scale);
  }
  if (scene.marked) DrawMark(cairo, view, *scene.marked, scale);

  // The boxes at the edges, then the labels where they leave room: drawn at
  // the scene's scale, in a view of as many of its pixels.
  MapView scaled = view;
  scaled.width = static_cast<int>(view.width / scale);
  scaled.height = static_cast<int>(view.height / scale);
  scaled.metres_per_pixel = view.metres_per_pixel * scale;
  cairo_save(cairo);
  cairo_scale(cairo, scale, scale);
  std::vector<PixelRect> boxes;
  boxes.push_back(DrawTitle(cairo, scene, pois_.VisibleCount()));
  boxes.push_back(DrawScaleBar(cairo, scaled, scene.language));
  if (tiles_drawn) {
    // In the scaled frame, as the other overlays: the credit grows with them.
    boxes.push_back(DrawAttribution(cairo, scaled, scene.tiles->Source(), 1));
  }
  if (pois_.DrewDensity()) {
    boxes.push_back(DrawDensityLegend(cairo, scaled, pois_.MostKeptInAPixel(),
                                      pois_.MostDroppedInAPixel(), scene.language));
  }
  for (GraticuleLabel& label : labels) {
    label.x /= scale;
    label.y /= scale;
  }
  const std::vector<PixelRect> written = DrawGraticuleLabels(cairo, labels, boxes, scaled);
  cairo_restore(cairo);
  auto unscaled = [scale](const PixelRect& box) {
    return PixelRect{box.left * scale, box.top * scale, box.right * scale, box.bottom * scale};
  };
  overlay_boxes_.clear();
  for (const PixelRect& box : boxes) overlay_boxes_.push_back(unscaled(box));
  // The names last, around everything else.
  if (scene.pois != nullptr) {
    std::vector<PixelRect> taken = overlay_boxes_;
    for (const PixelRect& box : written) taken.push_back(unscaled(box));
    pois_.DrawNames(cairo, view, *scene.pois, taken);
  }
  cairo_restore(cairo);
}
