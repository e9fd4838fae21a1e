#include "map/layers/cluster_markers.h"

#include <cmath>
#include <numbers>
#include <string>

#include "map/layers/drawing.h"
#include "map/map_renderer.h"

namespace {

constexpr double kClusterTextSize = 10;
// Markers kept: a frame shows a few hundred, and the counts change little as the map moves.
constexpr std::size_t kMostImages = 1024;

// The marker drawn round centre, into any surface.
void DrawMarker(cairo_t* cairo, double x, double y, const PoiCluster& cluster, double radius,
                double scale) {
  cairo_new_path(cairo);
  cairo_arc(cairo, x, y, radius, 0, 2 * std::numbers::pi);
  SetColour(cairo, cluster.kept > 0 ? kDotColour : kDroppedColour);
  cairo_fill_preserve(cairo);
  SetColour(cairo, 0xffffff);
  cairo_set_line_width(cairo, 1.5 * scale);
  cairo_stroke(cairo);
  UseFont(cairo, kClusterTextSize * scale, true);
  const std::string count = std::to_string(cluster.Shown());
  cairo_text_extents_t extents;
  cairo_text_extents(cairo, count.c_str(), &extents);
  cairo_move_to(cairo, x - extents.x_bearing - extents.width / 2,
                y - extents.y_bearing - extents.height / 2);
  cairo_show_text(cairo, count.c_str());
}

}  // namespace

ClusterMarkers::~ClusterMarkers() { Forget(); }

void ClusterMarkers::Forget() {
  for (const auto& [key, image] : images_) cairo_surface_destroy(image);
  images_.clear();
}

cairo_surface_t* ClusterMarkers::Image(const PoiCluster& cluster, double radius, double scale) {
  if (scale != scale_ || images_.size() >= kMostImages) {
    Forget();
    scale_ = scale;
  }
  // The radius follows from the count and the scale, so these name the picture.
  const std::uint64_t key = std::uint64_t(cluster.Shown()) << 1 | (cluster.kept > 0 ? 1 : 0);
  cairo_surface_t*& image = images_[key];
  if (image != nullptr) return image;
  // Odd, so that its middle is the middle of a pixel.
  const int size = static_cast<int>(2 * std::ceil(radius + 1.5 * scale)) + 1;
  image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cairo = cairo_create(image);
  DrawMarker(cairo, size / 2.0, size / 2.0, cluster, radius, scale);
  cairo_destroy(cairo);
  return image;
}

void ClusterMarkers::Draw(cairo_t* cairo, const PoiCluster& cluster, double radius, double scale) {
  if (cairo_surface_get_type(cairo_get_target(cairo)) != CAIRO_SURFACE_TYPE_IMAGE) {
    return DrawMarker(cairo, cluster.x, cluster.y, cluster, radius, scale);
  }
  cairo_surface_t* image = Image(cluster, radius, scale);
  const int size = cairo_image_surface_get_width(image);
  // Its middle on the middle of the cluster's pixel, whole pixels only.
  const double left = std::floor(cluster.x) - size / 2;
  const double top = std::floor(cluster.y) - size / 2;
  cairo_set_source_surface(cairo, image, left, top);
  cairo_rectangle(cairo, left, top, size, size);
  cairo_fill(cairo);
}
