/*
 * Draws POIs as dots, as counted cluster markers or as an image of their density. Draw takes
 * clusters from a cached level when zoomed in; far out, or with no level at hand, DrawFar counts
 * POIs per pixel and then gathers the few or colours the many. DrawClusters sorts clusters into
 * dots_ and drawn_clusters_, which DrawNames reads afterwards, so names must follow a Draw of the
 * same view and POIs. Count buffers and images are kept between frames to save making them anew.
 */
#include "map/layers/poi_layer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <utility>

#include "map/layers/drawing.h"
#include "map/layers/label_placer.h"
#include "map/map_renderer.h"
#include "record/windows1252.h"

namespace {

constexpr std::uint32_t kMarkColour = 0xe6007e;
constexpr std::uint32_t kHighlightColour = 0x0b3d91;
constexpr std::uint32_t kSelectionColour = 0x00a0e0;
// Pixels at scale 1. The spacing that lets a cluster become dots and the room names leave round
// them are derived from it too.
constexpr double kDotRadius = 4;
constexpr double kNameSize = 11;  // the names' lettering

// viridis (matplotlib's, CC0): every 16th of its 256 colours, the rest in between.
constexpr std::array<std::uint32_t, 17> kViridisStops = {
    0x440154, 0x48186a, 0x472d7b, 0x424086, 0x3b528b, 0x33638d, 0x2c728e, 0x26828e, 0x21918c,
    0x1f9f88, 0x27ad81, 0x3dbc74, 0x5cc863, 0x81d34d, 0xaadc32, 0xd5e21a, 0xfde725};

// Greys for the dropped POIs' density: light for few, dark for many.
constexpr std::uint32_t kFewDroppedGrey = 0xb4b4b4;
constexpr std::uint32_t kManyDroppedGrey = 0x404040;

// Blends the three colour bytes one by one. Halfway from 0xb4b4b4 to 0x404040 each is 180 + (64 -
// 180) * 0.5 = 122, giving 0x7a7a7a. share must lie between 0 and 1, or a byte could spill into
// its neighbour.
std::uint32_t Mix(std::uint32_t from, std::uint32_t to, double share) {
  std::uint32_t mixed = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (from >> shift) & 0xff;
    const double b = (to >> shift) & 0xff;
    mixed |= static_cast<std::uint32_t>(std::lround(a + (b - a) * share)) << shift;
  }
  return mixed;
}

void DrawRing(cairo_t* cairo, MapPoint centre, double radius, std::uint32_t colour, double width) {
  cairo_new_path(cairo);
  cairo_arc(cairo, centre.x, centre.y, radius, 0, 2 * std::numbers::pi);
  SetColour(cairo, 0xffffff);
  // The white stroke is 2 wider than the coloured one over it, which leaves a white edge of 1 on
  // both sides of the ring.
  cairo_set_line_width(cairo, width + 2);
  cairo_stroke_preserve(cairo);
  SetColour(cairo, colour);
  cairo_set_line_width(cairo, width);
  cairo_stroke(cairo);
}

}  // namespace

namespace {

// Each count becomes the most in the square of radius pixels around it, so
// that a single busy pixel (5,000 POIs at one point) shows as a blob and not a
// speck. Two passes, along the rows and then down the columns.
void WidenToBlobs(std::vector<std::uint32_t>& counts, int width, int height, int radius,
                  std::vector<std::uint32_t>& scratch) {
  // Scales that round to 0 still widen a pixel to a square of 3 by 3.
  if (radius < 1) radius = 1;
  // The row pass writes to a second buffer; done in place, a widened count would be widened again
  // by the next column.
  scratch.assign(counts.size(), 0);
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* in = counts.data() + std::size_t(row) * width;
    std::uint32_t* out = scratch.data() + std::size_t(row) * width;
    for (int column = 0; column < width; ++column) {
      if (in[column] == 0) continue;
      const int first = std::max(0, column - radius);
      const int last = std::min(width - 1, column + radius);
      for (int at = first; at <= last; ++at) out[at] = std::max(out[at], in[column]);
    }
  }
  // The counts are emptied before the column pass fills them from scratch. With radius 1 a lone 5
  // becomes three 5s in its row, and then a square of nine.
  std::fill(counts.begin(), counts.end(), 0);
  for (int row = 0; row < height; ++row) {
    const std::uint32_t* in = scratch.data() + std::size_t(row) * width;
    const int first = std::max(0, row - radius);
    const int last = std::min(height - 1, row + radius);
    for (int column = 0; column < width; ++column) {
      if (in[column] == 0) continue;
      for (int at = first; at <= last; ++at) {
        std::uint32_t& out = counts[std::size_t(at) * width + column];
        out = std::max(out, in[column]);
      }
    }
  }
}

}  // namespace

const std::vector<std::uint32_t>& DensityColours() {
  // Built at the first call and kept for the rest of the program, so the reference returned stays
  // valid.
  static const std::vector<std::uint32_t> colours = [] {
    std::vector<std::uint32_t> table(256);
    const double last_stop = kViridisStops.size() - 1;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const double at = i * last_stop / (table.size() - 1);
      // Entry 255 falls exactly on the last stop, 16; holding stop at 15 gives a share of 1 there
      // and keeps stop + 1 inside the table.
      const auto stop = std::min(static_cast<std::size_t>(at), kViridisStops.size() - 2);
      table[i] = Mix(kViridisStops[stop], kViridisStops[stop + 1], at - stop);
    }
    return table;
  }();
  return colours;
}

std::uint32_t ViridisAt(double share) {
  const auto& colours = DensityColours();
  // share runs from 0 to 1, which maps to entries 0 to 255; anything beyond would read outside the
  // table.
  return colours[static_cast<std::size_t>(std::lround(share * (colours.size() - 1)))];
}

std::uint32_t DroppedGreyAt(double share) { return Mix(kFewDroppedGrey, kManyDroppedGrey, share); }

PoiLayer::~PoiLayer() {
  // The layer owns its density and dot images, and either may still be null if it was never
  // needed.
  if (density_image_ != nullptr) cairo_surface_destroy(density_image_);
  for (cairo_surface_t* image : dot_images_) {
    if (image != nullptr) cairo_surface_destroy(image);
  }
}

// Does ahead of time the allocations that counting and density drawing would otherwise make in the
// first frame of this size.
void PoiLayer::Reserve(int width, int height) {
  kept_counts_.assign(static_cast<std::size_t>(width) * height, 0);
  few_visible_.reserve(kMostDots);
  DensityImage(width, height);
}

void PoiLayer::Draw(cairo_t* cairo, const MapView& view, const MapPois* pois, double scale,
                    ClusterCache* shared) {
  // The results of the last frame are cleared before any return, so that without POIs no old dots,
  // clusters or counts are left to be read.
  visible_ = 0;
  density_drawn_ = false;
  most_kept_ = most_dropped_ = 0;
  scale_ = scale;
  dots_.clear();
  drawn_clusters_.clear();
  if (pois == nullptr) return;
  if (view.metres_per_pixel >= kDensityMetresPerPixel * scale) return DrawFar(cairo, view, *pois);
  const ClusterLevel* level = LevelFor(view, *pois, shared);
  // A shared cache may have no level to offer yet; the view is then counted afresh, as it is far
  // out.
  if (level == nullptr) return DrawFar(cairo, view, *pois);
  in_view_.clear();
  ClustersInView(*level, view, in_view_);
  // Counted on its own, because the clusters taken from a level can belong to cells that reach
  // beyond the view.
  visible_ = CountInView(view, *pois);
  DrawClusters(cairo, view, *pois, in_view_);
}

void PoiLayer::DrawFar(cairo_t* cairo, const MapView& view, const MapPois& pois) {
  CountVisible(view, pois);
  if (visible_ > kMostDots) {
    density_drawn_ = true;
    return DrawDensity(cairo, view);
  }
  // few_visible_ holds every visible POI only while there are at most kMostDots, which the test
  // above has made sure of.
  clustering_.GatherSome(view, pois, few_visible_, kClusterCellPixels * scale_);
  DrawClusters(cairo, view, pois, clustering_.Clusters());
}

const ClusterLevel* PoiLayer::LevelFor(const MapView& view, const MapPois& pois,
                                       ClusterCache* shared) {
  const int level = ClusterLevelOf(view, kClusterCellPixels * scale_);
  if (shared != nullptr) {
    if (const ClusterLevel* current = shared->Current(level, pois.places.size())) return current;
    // Nothing is computed here for a shared cache: the level needed is noted in wanted, and the
    // nearest one stands in for this frame. It may be null, which Draw handles.
    shared->wanted = level;
    return shared->Nearest(level);
  }
  // The layer's own levels belong to one list of places, known by its address and length. They are
  // dropped when either changes, so places must not be altered in place under the same address and
  // length.
  if (own_places_ != pois.places.data() || own_count_ != pois.places.size()) {
    own_levels_.Clear();
    own_places_ = pois.places.data();
    own_count_ = pois.places.size();
  }
  if (const ClusterLevel* current = own_levels_.Current(level, own_count_)) return current;
  // Computed at once, within the frame, and then looked up again so that the pointer returned is
  // to the cached level.
  own_levels_.Put(*ComputeClusterLevel(PlacesOf(pois), level));
  return own_levels_.Current(level, own_count_);
}

cairo_surface_t* PoiLayer::DensityImage(int width, int height) {
  // The image is reused while the size stays the same, and its old pixels with it; DrawDensity
  // therefore writes every pixel.
  if (density_image_ == nullptr || cairo_image_surface_get_width(density_image_) != width ||
      cairo_image_surface_get_height(density_image_) != height) {
    if (density_image_ != nullptr) cairo_surface_destroy(density_image_);
    // Cairo clears a new image, which also puts its memory in place.
    density_image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  return density_image_;
}

void PoiLayer::CountVisible(const MapView& view, const MapPois& pois) {
  const std::size_t cells = static_cast<std::size_t>(view.width) * view.height;
  kept_counts_.assign(cells, 0);
  const bool filtered = !pois.dropped.empty();
  // Left empty when nothing is filtered, which DrawDensity takes as the sign that there are no
  // dropped POIs to draw.
  dropped_counts_.assign(filtered ? cells : 0, 0);
  few_visible_.clear();
  // ToPixel, unrolled: the one loop that runs once per POI.
  const double left = view.centre.x - view.width / 2.0 * view.metres_per_pixel;
  // Metres run up and pixels down, so the top is the larger y and places are subtracted from it.
  const double top = view.centre.y + view.height / 2.0 * view.metres_per_pixel;
  const double per_metre = 1 / view.metres_per_pixel;
  const double width = view.width;
  const double height = view.height;
  const std::size_t count = pois.places.size();
  std::int64_t visible = 0;
  // Counts the POI at x, y (pixels) if it is in view; true if it is.
  auto count_at = [&](std::size_t i, double x, double y) {
    // One branch, not four: in most views it goes the same way for nearly
    // every POI. A place that is not a number fails it too.
    const bool inside = (x >= 0) & (x < width) & (y >= 0) & (y < height);
    if (!inside) return false;
    // The test above has put x and y inside the image, so cutting off their fractions gives a
    // valid cell. In a view 800 wide, (10.7, 2.3) is cell 2 * 800 + 10 = 1610.
    const std::size_t cell = static_cast<std::size_t>(y) * view.width + static_cast<std::size_t>(x);
    if (filtered && pois.dropped[i] != 0) {
      ++dropped_counts_[cell];
    } else {
      ++kept_counts_[cell];
    }
    return true;
  };
  const std::vector<double> copies = WorldCopies(view);
  // With a single unshifted copy of the world in view, the loop over copies is not needed for each
  // POI.
  if (copies.size() == 1 && copies[0] == 0) {
    for (std::size_t i = 0; i < count; ++i) {
      const double x = (pois.places[i].x - left) * per_metre;
      const double y = (top - pois.places[i].y) * per_metre;
      if (!count_at(i, x, y)) continue;
      // The count goes on past kMostDots but the list stops there, so it never grows beyond what
      // dots could use.
      if (++visible <= kMostDots) few_visible_.push_back(static_cast<std::uint32_t>(i));
    }
  } else {
    // Across 180 degrees: each copy of the world in view has its POIs, but
    // each POI counts once.
    for (std::size_t i = 0; i < count; ++i) {
      const double y = (top - pois.places[i].y) * per_metre;
      bool seen = false;
      for (const double shift : copies) {
        // The call must run for each copy, since it also adds to the pixel's count; with a
        // short-circuiting or, the second copy would stay empty once the first had the POI.
        seen |= count_at(i, (pois.places[i].x + shift - left) * per_metre, y);
      }
      if (seen && ++visible <= kMostDots) few_visible_.push_back(static_cast<std::uint32_t>(i));
    }
  }
  visible_ = visible;
}

// A dot, drawn once: copying it is many times faster than drawing a circle per POI.
cairo_surface_t* PoiLayer::DotImage(bool dropped) {
  // The images are drawn for one scale, so a new scale discards both, and each is drawn again when
  // next asked for.
  if (dot_scale_ != scale_) {
    for (cairo_surface_t*& old : dot_images_) {
      if (old != nullptr) cairo_surface_destroy(old);
      old = nullptr;
    }
    dot_scale_ = scale_;
  }
  cairo_surface_t*& image = dot_images_[dropped ? 1 : 0];
  if (image != nullptr) return image;
  const double radius = kDotRadius * scale_;
  // Odd, so that its middle is the middle of a pixel.
  const int size = static_cast<int>(2 * std::ceil(radius + scale_)) + 1;
  // At scale 1 the radius is 4 and the size 2 * 5 + 1 = 11, which holds the white disc of radius
  // 4.75 around the middle at 5.5.
  image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cairo = cairo_create(image);
  cairo_arc(cairo, size / 2.0, size / 2.0, radius + 0.75 * scale_, 0, 2 * std::numbers::pi);
  SetColour(cairo, 0xffffff);
  cairo_fill(cairo);
  // Smaller than the white disc by one pixel at scale 1, which is the white rim that shows.
  cairo_arc(cairo, size / 2.0, size / 2.0, radius - 0.25 * scale_, 0, 2 * std::numbers::pi);
  SetColour(cairo, dropped ? kDroppedColour : kDotColour);
  cairo_fill(cairo);
  cairo_destroy(cairo);
  return image;
}

void PoiLayer::DrawDots(cairo_t* cairo, const MapView& view, const MapPois& pois) {
  // A picture in pixels gets copies of one dot, each centred on its POI's
  // pixel; a document gets circles, which stay sharp at any size.
  const bool pixels = cairo_surface_get_type(cairo_get_target(cairo)) == CAIRO_SURFACE_TYPE_IMAGE;
  // Dropped ones first, so that a kept POI is never hidden under a grey one.
  for (const bool dropped : {true, false}) {
    if (dropped && pois.dropped.empty()) continue;
    cairo_new_path(cairo);
    cairo_surface_t* dot = pixels ? DotImage(dropped) : nullptr;
    const int size = pixels ? cairo_image_surface_get_width(dot) : 0;
    for (const std::uint32_t i : dots_) {
      if (pois.Dropped(i) != dropped) continue;
      const MapPoint centre =
          ToPixel(view, NearestCopy(view, {pois.places[i].x, pois.places[i].y}));
      if (!pixels) {
        // Without a new sub-path cairo would join each circle to the one before with a line.
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, centre.x, centre.y, kDotRadius * scale_, 0, 2 * std::numbers::pi);
        continue;
      }
      // The dot's middle on the middle of the POI's pixel, whole pixels only.
      const double left = std::floor(centre.x) - size / 2;
      // Half of the odd size, rounded down: of 11 pixels, 5 lie above the POI's own and 5 below.
      // Whole offsets let cairo copy the dot without smoothing it.
      const double top = std::floor(centre.y) - size / 2;
      cairo_set_source_surface(cairo, dot, left, top);
      cairo_rectangle(cairo, left, top, size, size);
      cairo_fill(cairo);
    }
    if (pixels) continue;
    // All outlines are stroked before any fill, so where dots overlap no white line cuts across a
    // neighbour's colour.
    SetColour(cairo, 0xffffff);
    cairo_set_line_width(cairo, 1.5 * scale_);
    cairo_stroke_preserve(cairo);
    SetColour(cairo, dropped ? kDroppedColour : kDotColour);
    cairo_fill(cairo);
  }
}

void PoiLayer::DrawDensity(cairo_t* cairo, const MapView& view) {
  // Taken before the blobs are widened. Widening only spreads counts already there, so none can
  // exceed these maxima and every lookup in the shade tables stays inside.
  most_kept_ = *std::max_element(kept_counts_.begin(), kept_counts_.end());
  most_dropped_ = dropped_counts_.empty()
                      ? 0
                      : *std::max_element(dropped_counts_.begin(), dropped_counts_.end());
  DensityImage(view.width, view.height);
  // Each count's colour on a logarithmic scale, looked up once per count.
  auto shades = [](std::uint32_t most, auto colour_of) {
    std::vector<std::uint32_t> shade(std::size_t{most} + 1, 0);
    // At least 2, because log(1) is 0 and would be the divisor when no pixel has more than one
    // POI. With a most of 100, a count of 10 lands at share 0.5.
    const double top = std::log(std::max<double>(most, 2));
    for (std::uint32_t count = 1; count <= most; ++count) {
      // Fully opaque, so the colour needs no multiplying by alpha, which this cairo format expects
      // of translucent pixels.
      shade[count] = 0xff000000u | colour_of(std::log(double(count)) / top);
    }
    return shade;
  };
  const std::vector<std::uint32_t> kept = shades(most_kept_, ViridisAt);
  const std::vector<std::uint32_t> dropped = shades(most_dropped_, DroppedGreyAt);
  // Cairo must finish its own drawing before the pixels are written directly, and be told of the
  // change afterwards.
  cairo_surface_flush(density_image_);
  unsigned char* data = cairo_image_surface_get_data(density_image_);
  const int stride = cairo_image_surface_get_stride(density_image_);
  const bool filtered = !dropped_counts_.empty() && dropped_counts_.size() == kept_counts_.size();
  // Overwrites the per-pixel counts with blobs; the next CountVisible starts them again from zero.
  WidenToBlobs(kept_counts_, view.width, view.height, static_cast<int>(std::lround(scale_)),
               blob_rows_);
  if (filtered) {
    WidenToBlobs(dropped_counts_, view.width, view.height, static_cast<int>(std::lround(scale_)),
                 blob_rows_);
  }
  for (int row = 0; row < view.height; ++row) {
    // A row's length in bytes is cairo's to choose and may include padding, so rows are found by
    // stride and not by width.
    auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * stride);
    const std::size_t first = std::size_t(row) * view.width;
    for (int column = 0; column < view.width; ++column) {
      const std::uint32_t count = kept_counts_[first + column];
      // Kept POIs win the pixel, so a grey blob shows only where no kept blob reaches.
      if (count != 0) {
        out[column] = kept[count];
      } else if (filtered && dropped_counts_[first + column] != 0) {
        out[column] = dropped[dropped_counts_[first + column]];
      } else {
        // Transparent, so the map beneath shows through, and whatever an earlier frame left here
        // is wiped.
        out[column] = 0;
      }
    }
  }
  cairo_surface_mark_dirty(density_image_);
  cairo_set_source_surface(cairo, density_image_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
  cairo_paint(cairo);
}

namespace {

// A ring round the POI at place, where it is drawn.
void RingRound(cairo_t* cairo, const MapView& view, const MapPois& pois, std::size_t place,
               double radius, std::uint32_t colour, double width) {
  // An index past the end draws no ring.
  if (place >= pois.places.size()) return;
  const MapPlace at = pois.places[place];
  DrawRing(cairo, ToPixel(view, NearestCopy(view, {at.x, at.y})), radius, colour, width);
}

}  // namespace

void DrawHighlight(cairo_t* cairo, const MapView& view, const MapPois& pois, std::size_t place,
                   double scale) {
  // At scale 1 the ring with its white edge covers 5 to 9 pixels from the centre, just outside the
  // dot's rim at 4.75.
  RingRound(cairo, view, pois, place, 7 * scale, kHighlightColour, 2 * scale);
}

void DrawSelection(cairo_t* cairo, const MapView& view, const MapPois& pois, std::size_t place,
                   double scale) {
  RingRound(cairo, view, pois, place, 9 * scale, kSelectionColour, 3 * scale);
}

void DrawMark(cairo_t* cairo, const MapView& view, MapPoint marked, double scale) {
  const MapPoint centre = ToPixel(view, NearestCopy(view, marked));
  // A point that is not a number or is infinite has no place on the map, so no mark is drawn.
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
  const double radius = 10 * scale;
  DrawRing(cairo, centre, radius, kMarkColour, 2.5 * scale);
  cairo_new_path(cairo);
  // Four ticks, right, left, below and above, from 2 to 9 beyond the ring's radius: 12 to 19
  // pixels from the centre at scale 1.
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    cairo_move_to(cairo, centre.x + dx * (radius + 2 * scale),
                  centre.y + dy * (radius + 2 * scale));
    cairo_line_to(cairo, centre.x + dx * (radius + 9 * scale),
                  centre.y + dy * (radius + 9 * scale));
  }
  SetColour(cairo, kMarkColour);
  cairo_set_line_width(cairo, 2.5 * scale);
  cairo_stroke(cairo);
}

namespace {

// A cluster's POIs are dots when they are few and no two of them overlap.
bool AsDots(const PoiCluster& cluster, const MapView& view, const MapPois& pois, double apart) {
  // Only the first kClusterSample places are known, so a larger cluster could not be checked or
  // drawn in full.
  if (cluster.Count() > kClusterSample) return false;
  for (int i = 0; i < cluster.known; ++i) {
    const MapPlace a = pois.places[cluster.first[i]];
    // Each pair is compared once, at most 28 pairs for 8 places. POIs at the same point are at
    // distance 0, so they stay a cluster however far one zooms in.
    for (int j = 0; j < i; ++j) {
      const MapPlace b = pois.places[cluster.first[j]];
      const double dx = (double(a.x) - double(b.x)) / view.metres_per_pixel;
      const double dy = (double(a.y) - double(b.y)) / view.metres_per_pixel;
      if (dx * dx + dy * dy < apart * apart) return false;
    }
  }
  return true;
}

}  // namespace

void PoiLayer::DrawClusters(cairo_t* cairo, const MapView& view, const MapPois& pois,
                            const std::vector<PoiCluster>& clusters) {
  // Two radii with a pixel of rim each: 10 pixels between centres at scale 1.
  const double apart = 2 * (kDotRadius + 1) * scale_;
  const double margin = 2 * kDotRadius * scale_;
  for (const PoiCluster& cluster : clusters) {
    if (!AsDots(cluster, view, pois, apart)) {
      // Sized by the count the marker shows, and kept with its radius so that DrawNames can avoid
      // the same disc.
      drawn_clusters_.push_back({cluster, ClusterRadius(cluster.Shown()) * scale_});
      continue;
    }
    // The dots of a cell beside the view only where they reach into it.
    for (int i = 0; i < cluster.known; ++i) {
      const MapPlace at = pois.places[cluster.first[i]];
      const MapPoint pixel = ToPixel(view, NearestCopy(view, {at.x, at.y}));
      if (pixel.x > -margin && pixel.x < view.width + margin && pixel.y > -margin &&
          pixel.y < view.height + margin) {
        dots_.push_back(cluster.first[i]);
      }
    }
  }
  // Dots are drawn only after every cluster is sorted, and markers go over them, so that a count
  // is not hidden by a neighbouring dot.
  DrawDots(cairo, view, pois);
  for (const DrawnCluster& drawn : drawn_clusters_) {
    markers_.Draw(cairo, drawn.cluster, drawn.radius, scale_);
  }
}

void PoiLayer::DrawNames(cairo_t* cairo, const MapView& view, const MapPois& pois,
                         const std::vector<PixelRect>& taken) {
  // Beyond kMostNames dots no names are written at all, rather than an arbitrary few.
  if (!pois.HasDetails() || dots_.empty() || dots_.size() > kMostNames) return;
  LabelPlacer placer(view.width, view.height);
  // The boxes, all dots and all markers are taken before the first name is placed, so that no name
  // covers a dot whose turn comes later.
  for (const PixelRect& box : taken) placer.Take(box);
  const double dot = (kDotRadius + 1) * scale_;
  std::vector<MapPoint> centres;
  for (const std::uint32_t i : dots_) {
    const MapPoint centre = ToPixel(view, NearestCopy(view, {pois.places[i].x, pois.places[i].y}));
    // In the same order as dots_, so that centres[n] belongs to dots_[n] in the loop below.
    centres.push_back(centre);
    placer.Take({centre.x - dot, centre.y - dot, centre.x + dot, centre.y + dot});
  }
  for (const DrawnCluster& drawn : drawn_clusters_) {
    const double r = drawn.radius;
    placer.Take(
        {drawn.cluster.x - r, drawn.cluster.y - r, drawn.cluster.x + r, drawn.cluster.y + r});
  }
  UseFont(cairo, kNameSize * scale_, false);
  cairo_font_extents_t font;
  cairo_font_extents(cairo, &font);
  for (std::size_t n = 0; n < dots_.size(); ++n) {
    const std::string name = Windows1252ToUtf8(std::string(pois.Name(pois.Record(dots_[n]))));
    if (name.empty()) continue;
    const double text_width = TextWidth(cairo, name);
    // The gap has to exceed dot, or the name would overlap the box of its own dot: at scale 1 the
    // dot takes 5 pixels and the name starts at 7.
    const std::optional<PixelRect> box = placer.Place(centres[n].x, centres[n].y, text_width,
                                                      font.ascent + font.descent, dot + 2 * scale_);
    // No free side: this POI goes without a name, but later ones are still tried.
    if (!box) continue;
    cairo_new_path(cairo);
    // Cairo places text by its baseline, which lies one ascent below the top of the box.
    cairo_move_to(cairo, box->left, box->top + font.ascent);
    cairo_text_path(cairo, name.c_str());
    cairo_set_line_width(cairo, 3 * scale_);
    cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
    SetColour(cairo, 0xffffff, 0.85);
    cairo_stroke_preserve(cairo);
    SetColour(cairo, kTextColour);
    cairo_fill(cairo);
  }
}
