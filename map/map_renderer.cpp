// The map is drawn in layers, bottom to top; each lives in map/layers/.
#include "map/map_renderer.h"

#include <vector>

#include "map/layers/basemap_layer.h"
#include "map/layers/graticule_layer.h"
#include "map/layers/overlays.h"
#include "map/tiles/tile_layer.h"

void MapRenderer::Reserve(int width, int height) { pois_.Reserve(width, height); }

void MapRenderer::Draw(cairo_t* cairo, const MapView& view, const MapScene& scene) {
  cairo_save(cairo);
  cairo_rectangle(cairo, 0, 0, view.width, view.height);
  cairo_clip(cairo);
  DrawBasemapLayer(cairo, view, scene);
  // Their credit goes with the tiles: none while only the built-in map shows.
  const bool tiles_drawn =
      scene.tiles != nullptr && DrawTileLayer(cairo, view, *scene.tiles, scene.tile_scale);
  const std::vector<GraticuleLabel> labels = DrawGraticuleLines(cairo, view);
  if (scene.region_box) DrawRegionBox(cairo, view);
  pois_.Draw(cairo, view, scene.pois);
  if (scene.pois != nullptr && scene.highlighted) {
    DrawHighlight(cairo, view, *scene.pois, *scene.highlighted);
  }
  if (scene.marked) DrawMark(cairo, view, *scene.marked);

  // The boxes at the edges, then the labels where they leave room.
  std::vector<PixelRect> boxes;
  boxes.push_back(DrawTitle(cairo, scene, pois_.VisibleCount()));
  boxes.push_back(DrawScaleBar(cairo, view));
  if (tiles_drawn) {
    boxes.push_back(DrawAttribution(cairo, view, scene.tiles->Source(), scene.tile_scale));
  }
  if (pois_.DrewDensity()) {
    boxes.push_back(
        DrawDensityLegend(cairo, view, pois_.MostKeptInAPixel(), pois_.MostDroppedInAPixel()));
  }
  DrawGraticuleLabels(cairo, labels, boxes, view);
  cairo_restore(cairo);
}
