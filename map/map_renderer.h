// Draws a map into any Cairo context: an image for the window or a PNG, an
// SVG or PDF document. The renderer does not know which; it draws in the
// context's units, one unit a pixel of the view.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "map/basemap.h"
#include "map/layers/drawing.h"
#include "map/layers/poi_layer.h"
#include "map/map_pois.h"
#include "map/map_text.h"
#include "map/map_view.h"
#include "map/tiles/tile_loader.h"
#include "record/region.h"

// The basemap drawn once for a view, to be shown again under another: a
// window draws the basemap beside its thread and shows the last picture of it,
// moved and scaled, until the picture for the view on show is there.
struct BasemapPicture {
  cairo_surface_t* image = nullptr;  // an image surface of view's size
  MapView view;
};

// What a map shows besides the view.
struct MapScene {
  const Basemap* basemap = nullptr;                 // drawn in full, or else
  const BasemapPicture* basemap_picture = nullptr;  // shown as it is, or else only the sea
  const MapPois* pois = nullptr;                    // no POIs drawn while there are none
  // The window's levels of clusters, computed beside its thread; without
  // them the clusters are computed as they are drawn.
  ClusterCache* clusters = nullptr;
  TileLoader* tiles = nullptr;     // raster tiles over the basemap, asked for as they are drawn
  double tile_scale = 1;           // device pixels per tile pixel: 2 on a HiDPI screen
  std::string title;               // UTF-8: the file's name
  bool region_box = false;         // the Germany box, dropped POIs in grey, both counts
  std::optional<MapPoint> marked;  // the record a view pass shows
  std::optional<std::size_t> highlighted;       // a POI the pointer points at
  std::optional<std::size_t> selected;          // a POI clicked
  MapLanguage language = MapLanguage::english;  // of the lettering
  // The size of everything drawn but the map itself: lettering, dots, lines,
  // boxes; the device pixel ratio in the window, --map-scale in pictures.
  double scale = 1;
};

// Far out (kDensityMetresPerPixel), more POIs than this in view are a density layer.
inline constexpr std::int64_t kMostDots = 4000;

// The colours a test or a reader of the pictures may look for, as 0xRRGGBB.
inline constexpr std::uint32_t kOceanColour = 0xd4e3ee;
inline constexpr std::uint32_t kLandColour = 0xf2efe9;
inline constexpr std::uint32_t kDotColour = 0xd7301f;
inline constexpr std::uint32_t kDroppedColour = 0x9a9a9a;
inline constexpr std::uint32_t kRegionBoxColour = 0x1f4e99;

// The 256 colours of the density scale, viridis, from few to many, as 0xRRGGBB.
const std::vector<std::uint32_t>& DensityColours();

// The sea, the land and the borders for view, the bottom layer of every map.
void DrawBasemap(cairo_t* cairo, const MapView& view, const Basemap& basemap, double scale = 1);

class MapRenderer {
 public:
  MapRenderer() = default;
  MapRenderer(const MapRenderer&) = delete;
  MapRenderer& operator=(const MapRenderer&) = delete;

  // Draws the whole map for view into cairo, over whatever is there.
  void Draw(cairo_t* cairo, const MapView& view, const MapScene& scene);
  // Makes the memory of a view of this size ready beforehand, so that the
  // first Draw with many POIs need not wait for it.
  void Reserve(int width, int height);

  // How the last Draw showed the POIs.
  std::int64_t VisibleCount() const { return pois_.VisibleCount(); }
  bool DrewDensity() const { return pois_.DrewDensity(); }
  const PoiLayer& Pois() const { return pois_; }
  // The boxes the last Draw put over the map (title, scale bar, legend), in pixels.
  const std::vector<PixelRect>& OverlayBoxes() const { return overlay_boxes_; }

 private:
  PoiLayer pois_;
  std::vector<PixelRect> overlay_boxes_;
};
