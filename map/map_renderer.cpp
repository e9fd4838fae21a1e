#include "map/map_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "map/map_fonts.h"
#include "record/number_text.h"

namespace {

// --- Colours and sizes ---------------------------------------------------------

struct Colour {
  double red, green, blue;
};

constexpr Colour Rgb(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

void SetColour(cairo_t* cairo, std::uint32_t rgb, double alpha = 1) {
  const Colour colour = Rgb(rgb);
  cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, alpha);
}

constexpr std::uint32_t kCoastColour = 0x8b9fae;
constexpr std::uint32_t kBorderColour = 0xb3a89a;
constexpr std::uint32_t kGraticuleColour = 0xffffff;
constexpr std::uint32_t kTextColour = 0x202020;
constexpr std::uint32_t kMarkColour = 0xe6007e;
constexpr std::uint32_t kHighlightColour = 0x0b3d91;

constexpr double kDotRadius = 4;
constexpr double kFontSize = 12;
constexpr double kTitleSize = 14;
constexpr double kPad = 8;  // between the image's edge and a box, and inside a box

// viridis (matplotlib's, CC0): every 16th of its 256 colours, the rest in between.
constexpr std::array<std::uint32_t, 17> kViridisStops = {
    0x440154, 0x48186a, 0x472d7b, 0x424086, 0x3b528b, 0x33638d, 0x2c728e, 0x26828e, 0x21918c,
    0x1f9f88, 0x27ad81, 0x3dbc74, 0x5cc863, 0x81d34d, 0xaadc32, 0xd5e21a, 0xfde725};

std::uint32_t Mix(std::uint32_t from, std::uint32_t to, double share) {
  std::uint32_t mixed = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double a = (from >> shift) & 0xff;
    const double b = (to >> shift) & 0xff;
    mixed |= static_cast<std::uint32_t>(std::lround(a + (b - a) * share)) << shift;
  }
  return mixed;
}

// Greys for the dropped POIs' density: light for few, dark for many.
constexpr std::uint32_t kFewDroppedGrey = 0xb4b4b4;
constexpr std::uint32_t kManyDroppedGrey = 0x404040;

// --- Numbers as text -----------------------------------------------------------

// 1234567 as "1,234,567".
std::string Grouped(std::int64_t number) {
  const std::string digits = std::to_string(number < 0 ? -number : number);
  std::string grouped = number < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A degree label such as "52.5°N", "10°W" or "0°" ("°" in UTF-8).
std::string DegreeLabel(double degrees, int decimals, bool longitude) {
  const double size = std::fabs(degrees);
  std::string text = FormatFixed(size, kDegreePrecision, decimals) + "\xC2\xB0";
  if (size < 0.5 * std::pow(10.0, -decimals)) return "0\xC2\xB0";
  if (longitude && size >= 180) return text;
  if (longitude) return text + (degrees < 0 ? "W" : "E");
  return text + (degrees < 0 ? "S" : "N");
}

// "500 km", "20 m".
std::string DistanceLabel(double metres) {
  if (metres >= 1000) return FormatFixed(metres / 1000, kDegreePrecision, 0) + " km";
  return FormatFixed(metres, kDegreePrecision, metres < 1 ? 2 : 0) + " m";
}

// --- Lines in pixel space ------------------------------------------------------

// What lies this far outside the image is cut off before Cairo sees it: its
// coordinates are fixed-point and overflow far out, when zoomed in close.
constexpr double kGuard = 4;

struct Rect {
  double left, top, right, bottom;
  bool Overlaps(const Rect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

// Projects a line into pixels, leaving out points within a pixel's fraction of
// the last one kept: at world scale most of the basemap's points fall together.
void ProjectThinned(const std::vector<MapPoint>& points, const MapView& view,
                    std::vector<MapPoint>& pixels) {
  constexpr double kNear = 0.6;
  pixels.clear();
  for (std::size_t i = 0; i < points.size(); ++i) {
    const MapPoint pixel = ToPixel(view, points[i]);
    if (!pixels.empty() && i + 1 < points.size() && std::fabs(pixel.x - pixels.back().x) < kNear &&
        std::fabs(pixel.y - pixels.back().y) < kNear) {
      continue;
    }
    pixels.push_back(pixel);
  }
}

bool Inside(const Rect& rect, const MapPoint& point) {
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
         point.y <= rect.bottom;
}

// One step of Sutherland-Hodgman: the polygon cut by one edge of the rectangle.
template <typename Keeps, typename Crossing>
void ClipPolygonEdge(const std::vector<MapPoint>& in, std::vector<MapPoint>& out, Keeps keeps,
                     Crossing crossing) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const MapPoint& from = in[i == 0 ? in.size() - 1 : i - 1];
    const MapPoint& to = in[i];
    if (keeps(to)) {
      if (!keeps(from)) out.push_back(crossing(from, to));
      out.push_back(to);
    } else if (keeps(from)) {
      out.push_back(crossing(from, to));
    }
  }
}

// The polygon cut to the rectangle; what it covers inside stays the same.
void ClipPolygon(std::vector<MapPoint>& polygon, const Rect& rect, std::vector<MapPoint>& spare) {
  auto at_x = [](double x) {
    return [x](const MapPoint& a, const MapPoint& b) {
      return MapPoint{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
  };
  auto at_y = [](double y) {
    return [y](const MapPoint& a, const MapPoint& b) {
      return MapPoint{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
  };
  ClipPolygonEdge(
      polygon, spare, [&](const MapPoint& p) { return p.x >= rect.left; }, at_x(rect.left));
  ClipPolygonEdge(
      spare, polygon, [&](const MapPoint& p) { return p.x <= rect.right; }, at_x(rect.right));
  ClipPolygonEdge(
      polygon, spare, [&](const MapPoint& p) { return p.y >= rect.top; }, at_y(rect.top));
  ClipPolygonEdge(
      spare, polygon, [&](const MapPoint& p) { return p.y <= rect.bottom; }, at_y(rect.bottom));
}

// Liang-Barsky: the part of segment a-b inside the rectangle, if any.
bool ClipSegment(MapPoint& a, MapPoint& b, const Rect& rect) {
  double enter = 0;
  double leave = 1;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const std::array<std::pair<double, double>, 4> sides = {{{-dx, a.x - rect.left},
                                                           {dx, rect.right - a.x},
                                                           {-dy, a.y - rect.top},
                                                           {dy, rect.bottom - a.y}}};
  for (const auto& [towards, room] : sides) {
    if (towards == 0) {
      if (room < 0) return false;
      continue;
    }
    const double at = room / towards;
    if (towards < 0) {
      enter = std::max(enter, at);
    } else {
      leave = std::min(leave, at);
    }
  }
  if (enter > leave) return false;
  const MapPoint from = a;
  a = {from.x + enter * dx, from.y + enter * dy};
  b = {from.x + leave * dx, from.y + leave * dy};
  return true;
}

// Reused between lines, so that drawing a basemap allocates nothing after the first frame.
struct LineScratch {
  std::vector<MapPoint> pixels;
  std::vector<MapPoint> spare;
};

// The box of a Mercator box in pixels.
Rect PixelRect(const MapView& view, const MapBox& box) {
  const MapPoint top_left = ToPixel(view, {box.left, box.top});
  const MapPoint bottom_right = ToPixel(view, {box.right, box.bottom});
  return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

bool TooSmallToSee(const Rect& rect) {
  return rect.right - rect.left < 0.5 && rect.bottom - rect.top < 0.5;
}

void AppendPolygon(cairo_t* cairo, const BasemapLine& ring, const MapView& view, const Rect& guard,
                   LineScratch& scratch) {
  const Rect bounds = PixelRect(view, ring.box);
  if (!bounds.Overlaps(guard) || TooSmallToSee(bounds)) return;
  ProjectThinned(ring.points, view, scratch.pixels);
  const bool inside = bounds.left >= guard.left && bounds.right <= guard.right &&
                      bounds.top >= guard.top && bounds.bottom <= guard.bottom;
  if (!inside) ClipPolygon(scratch.pixels, guard, scratch.spare);
  if (scratch.pixels.size() < 3) return;
  cairo_move_to(cairo, scratch.pixels[0].x, scratch.pixels[0].y);
  for (std::size_t i = 1; i < scratch.pixels.size(); ++i) {
    cairo_line_to(cairo, scratch.pixels[i].x, scratch.pixels[i].y);
  }
  cairo_close_path(cairo);
}

void AppendPolyline(cairo_t* cairo, const std::vector<MapPoint>& points, const MapBox& box,
                    const MapView& view, const Rect& guard, LineScratch& scratch) {
  const Rect bounds = PixelRect(view, box);
  if (!bounds.Overlaps(guard) || TooSmallToSee(bounds)) return;
  ProjectThinned(points, view, scratch.pixels);
  const auto& pixels = scratch.pixels;
  bool pen_down = false;
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    MapPoint from = pixels[i - 1];
    MapPoint to = pixels[i];
    const bool whole = Inside(guard, from) && Inside(guard, to);
    if (!whole && !ClipSegment(from, to, guard)) {
      pen_down = false;
      continue;
    }
    const bool from_cut = !whole && !Inside(guard, pixels[i - 1]);
    const bool to_cut = !whole && !Inside(guard, pixels[i]);
    if (!pen_down || from_cut) cairo_move_to(cairo, from.x, from.y);
    cairo_line_to(cairo, to.x, to.y);
    pen_down = !to_cut;
  }
}

void DrawLand(cairo_t* cairo, const MapView& view, const Basemap& basemap) {
  const Rect guard{-kGuard, -kGuard, view.width + kGuard, view.height + kGuard};
  LineScratch scratch;
  cairo_new_path(cairo);
  for (const BasemapLine& ring : basemap.rings) AppendPolygon(cairo, ring, view, guard, scratch);
  SetColour(cairo, kLandColour);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cairo);

  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  for (const BasemapLine& border : basemap.borders) {
    AppendPolyline(cairo, border.points, border.box, view, guard, scratch);
  }
  SetColour(cairo, kBorderColour);
  cairo_set_line_width(cairo, 0.8);
  cairo_stroke(cairo);
  for (const BasemapLine& coast : basemap.coasts) {
    AppendPolyline(cairo, coast.points, coast.box, view, guard, scratch);
  }
  SetColour(cairo, kCoastColour);
  cairo_set_line_width(cairo, 0.7);
  cairo_stroke(cairo);
}

// --- Graticule -------------------------------------------------------------------

struct GraticuleStep {
  double degrees;
  int decimals;
};

// The finest step that keeps the lines at least minimum pixels apart.
GraticuleStep ChooseStep(const MapView& view, double minimum) {
  static constexpr std::array<GraticuleStep, 19> kSteps = {{{0.0001, 4},
                                                            {0.0002, 4},
                                                            {0.0005, 4},
                                                            {0.001, 3},
                                                            {0.002, 3},
                                                            {0.005, 3},
                                                            {0.01, 2},
                                                            {0.02, 2},
                                                            {0.05, 2},
                                                            {0.1, 1},
                                                            {0.2, 1},
                                                            {0.5, 1},
                                                            {1, 0},
                                                            {2, 0},
                                                            {5, 0},
                                                            {10, 0},
                                                            {15, 0},
                                                            {30, 0},
                                                            {60, 0}}};
  const double metres_per_degree = kHalfWorld / 180;
  for (const GraticuleStep& step : kSteps) {
    if (step.degrees * metres_per_degree / view.metres_per_pixel >= minimum) return step;
  }
  return kSteps.back();
}

struct Label {
  std::string text;
  double x, y;  // where it is anchored
  bool longitude;
};

// Draws the lines and returns their labels, placed later around the boxes.
std::vector<Label> DrawGraticule(cairo_t* cairo, const MapView& view) {
  const GraticuleStep step = ChooseStep(view, 90);
  const MapBox visible = VisibleBox(view);
  const MapPoint south_west =
      DegreesOfMetres({visible.left, std::max(visible.bottom, -kHalfWorld)});
  const MapPoint north_east = DegreesOfMetres({visible.right, std::min(visible.top, kHalfWorld)});
  std::vector<Label> labels;
  cairo_new_path(cairo);
  const double first_longitude = std::ceil(std::max(south_west.x, -180.0) / step.degrees);
  const double last_longitude = std::floor(std::min(north_east.x, 180.0) / step.degrees);
  for (double i = first_longitude; i <= last_longitude; ++i) {
    const double longitude = i * step.degrees;
    const double x = ToPixel(view, MetresOfDegrees(longitude, 0)).x;
    cairo_move_to(cairo, x, 0);
    cairo_line_to(cairo, x, view.height);
    labels.push_back({DegreeLabel(longitude, step.decimals, true), x, double(view.height), true});
  }
  const double first_latitude = std::ceil(std::max(south_west.y, -85.0) / step.degrees);
  const double last_latitude = std::floor(std::min(north_east.y, 85.0) / step.degrees);
  for (double i = first_latitude; i <= last_latitude; ++i) {
    const double latitude = i * step.degrees;
    const double y = ToPixel(view, MetresOfDegrees(0, latitude)).y;
    cairo_move_to(cairo, 0, y);
    cairo_line_to(cairo, view.width, y);
    labels.push_back({DegreeLabel(latitude, step.decimals, false), 0, y, false});
  }
  SetColour(cairo, kGraticuleColour, 0.7);
  cairo_set_line_width(cairo, 0.8);
  cairo_stroke(cairo);
  return labels;
}

// --- Text ------------------------------------------------------------------------

void UseFont(cairo_t* cairo, double size, bool bold) {
  cairo_set_font_face(cairo, MapFontFace(bold));
  cairo_set_font_size(cairo, size);
}

double TextWidth(cairo_t* cairo, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cairo, text.c_str(), &extents);
  return extents.x_advance;
}

// Text with a light halo, legible over anything; baseline at y.
void HaloText(cairo_t* cairo, const std::string& text, double x, double y) {
  cairo_new_path(cairo);
  cairo_move_to(cairo, x, y);
  cairo_text_path(cairo, text.c_str());
  cairo_set_line_width(cairo, 3);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  SetColour(cairo, 0xffffff, 0.85);
  cairo_stroke_preserve(cairo);
  SetColour(cairo, kTextColour);
  cairo_fill(cairo);
}

void DrawPanel(cairo_t* cairo, const Rect& rect) {
  cairo_rectangle(cairo, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  SetColour(cairo, 0xffffff, 0.85);
  cairo_fill_preserve(cairo);
  SetColour(cairo, 0x808080, 0.6);
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
}

// Places each label at its line's end unless it would cover a box or the label before it.
void DrawLabels(cairo_t* cairo, const std::vector<Label>& labels, const std::vector<Rect>& boxes,
                const MapView& view) {
  UseFont(cairo, kFontSize - 1, false);
  std::vector<Rect> taken = boxes;
  for (const Label& label : labels) {
    const double width = TextWidth(cairo, label.text);
    Rect rect;
    if (label.longitude) {
      const double x = std::clamp(label.x - width / 2, 2.0, view.width - width - 2);
      rect = {x, view.height - 18.0, x + width, view.height - 4.0};
    } else {
      if (label.y < 16 || label.y > view.height - 22) continue;
      rect = {4, label.y - 14, 4 + width, label.y - 2};
    }
    if (std::any_of(taken.begin(), taken.end(), [&](const Rect& r) { return r.Overlaps(rect); })) {
      continue;
    }
    taken.push_back({rect.left - 6, rect.top, rect.right + 6, rect.bottom});
    HaloText(cairo, label.text, rect.left, rect.bottom - 2);
  }
}

// --- Overlays --------------------------------------------------------------------

// A round length: 1, 2 or 5 times a power of ten, at most most metres.
double RoundLength(double most) {
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (const double factor : {5.0, 2.0, 1.0}) {
    if (factor * power <= most) return factor * power;
  }
  return power;
}

// The scale bar at the bottom left, true at the latitude of the view's middle.
Rect DrawScaleBar(cairo_t* cairo, const MapView& view) {
  constexpr double kLongest = 140;
  const double latitude = DegreesOfMetres(view.centre).y;
  const double ground_per_pixel = view.metres_per_pixel * std::cos(latitude * M_PI / 180);
  if (!(ground_per_pixel > 0)) return {};
  const double length = RoundLength(kLongest * ground_per_pixel);
  const double pixels = length / ground_per_pixel;
  const double left = kPad + 4;
  const double bottom = view.height - 26.0;
  const Rect rect{left - 4, bottom - 24, left + std::max(pixels, 60.0) + 8, bottom + 6};
  DrawPanel(cairo, rect);
  cairo_new_path(cairo);
  cairo_move_to(cairo, left, bottom - 6);
  cairo_line_to(cairo, left, bottom);
  cairo_line_to(cairo, left + pixels, bottom);
  cairo_line_to(cairo, left + pixels, bottom - 6);
  SetColour(cairo, kTextColour);
  cairo_set_line_width(cairo, 2);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cairo);
  UseFont(cairo, kFontSize - 1, false);
  cairo_move_to(cairo, left, bottom - 10);
  cairo_show_text(cairo, DistanceLabel(length).c_str());
  return rect;
}

std::vector<std::string> CountLines(const MapScene& scene, std::int64_t visible) {
  std::vector<std::string> lines;
  if (scene.pois == nullptr) return lines;
  const MapPois& pois = *scene.pois;
  const std::int64_t total = pois.Count();
  const std::int64_t placed = total - pois.unplaced_count;
  std::string line = visible == placed
                         ? Grouped(total) + (total == 1 ? " POI" : " POIs")
                         : Grouped(visible) + " of " + Grouped(total) + " POIs in view";
  if (pois.unplaced_count > 0) line += ", " + Grouped(pois.unplaced_count) + " without a place";
  lines.push_back(line);
  if (scene.region_box) {
    lines.push_back("Germany filter: " + Grouped(total - pois.dropped_count) + " kept, " +
                    Grouped(pois.dropped_count) + " dropped (grey)");
  }
  return lines;
}

// The file's name and the counts in a box at the top left.
Rect DrawTitle(cairo_t* cairo, const MapScene& scene, std::int64_t visible) {
  const std::vector<std::string> lines = CountLines(scene, visible);
  UseFont(cairo, kTitleSize, true);
  double width = TextWidth(cairo, scene.title);
  UseFont(cairo, kFontSize, false);
  for (const std::string& line : lines) width = std::max(width, TextWidth(cairo, line));
  const double line_height = kFontSize + 5;
  const Rect rect{kPad, kPad, kPad * 3 + width,
                  kPad * 2 + kTitleSize + 4 + line_height * lines.size()};
  DrawPanel(cairo, rect);
  SetColour(cairo, kTextColour);
  UseFont(cairo, kTitleSize, true);
  double y = kPad * 2 + kTitleSize - 2;
  cairo_move_to(cairo, kPad * 2, y);
  cairo_show_text(cairo, scene.title.c_str());
  UseFont(cairo, kFontSize, false);
  y += 4;
  for (const std::string& line : lines) {
    y += line_height;
    cairo_move_to(cairo, kPad * 2, y);
    cairo_show_text(cairo, line.c_str());
  }
  return rect;
}

void DrawRamp(cairo_t* cairo, double left, double top, double width, double height,
              std::uint32_t (*colour_at)(double)) {
  cairo_pattern_t* ramp = cairo_pattern_create_linear(left, 0, left + width, 0);
  for (int i = 0; i <= 16; ++i) {
    const Colour colour = Rgb(colour_at(i / 16.0));
    cairo_pattern_add_color_stop_rgb(ramp, i / 16.0, colour.red, colour.green, colour.blue);
  }
  cairo_rectangle(cairo, left, top, width, height);
  cairo_set_source(cairo, ramp);
  cairo_fill(cairo);
  cairo_pattern_destroy(ramp);
}

std::uint32_t ViridisAt(double share) {
  const auto& colours = DensityColours();
  return colours[static_cast<std::size_t>(std::lround(share * (colours.size() - 1)))];
}

std::uint32_t DroppedGreyAt(double share) { return Mix(kFewDroppedGrey, kManyDroppedGrey, share); }

// The density scale's legend at the top right: the colours from one POI a
// pixel to the most, on the logarithmic scale the layer uses.
Rect DrawLegend(cairo_t* cairo, const MapView& view, std::uint32_t most_kept,
                std::uint32_t most_dropped) {
  constexpr double kRampWidth = 160;
  constexpr double kRampHeight = 10;
  const bool both = most_dropped > 0;
  const double height = 2 * kPad + kFontSize + 6 + (kRampHeight + kFontSize + 10) * (both ? 2 : 1);
  const Rect rect{view.width - kPad - kRampWidth - 2 * kPad, kPad, view.width - kPad,
                  kPad + height};
  DrawPanel(cairo, rect);
  UseFont(cairo, kFontSize, false);
  SetColour(cairo, kTextColour);
  const double left = rect.left + kPad;
  double y = rect.top + kPad + kFontSize;
  cairo_move_to(cairo, left, y);
  cairo_show_text(cairo, "POIs per pixel");
  auto ramp = [&](std::uint32_t most, std::uint32_t (*colour_at)(double), const char* what) {
    y += 6;
    DrawRamp(cairo, left, y, kRampWidth, kRampHeight, colour_at);
    y += kRampHeight + kFontSize + 2;
    UseFont(cairo, kFontSize - 1, false);
    SetColour(cairo, kTextColour);
    cairo_move_to(cairo, left, y);
    cairo_show_text(cairo, (std::string("1 ") + what).c_str());
    const std::string top = Grouped(most);
    cairo_move_to(cairo, left + kRampWidth - TextWidth(cairo, top), y);
    cairo_show_text(cairo, top.c_str());
    y += 2;
  };
  if (most_kept > 0) ramp(most_kept, ViridisAt, both ? "kept" : "");
  if (both) ramp(most_dropped, DroppedGreyAt, "dropped");
  return rect;
}

void DrawRegionBox(cairo_t* cairo, const MapView& view) {
  const MapPoint north_west = ToPixel(view, MetresOfDegrees(kGermanyBox.west, kGermanyBox.north));
  const MapPoint south_east = ToPixel(view, MetresOfDegrees(kGermanyBox.east, kGermanyBox.south));
  cairo_new_path(cairo);
  cairo_rectangle(cairo, north_west.x, north_west.y, south_east.x - north_west.x,
                  south_east.y - north_west.y);
  SetColour(cairo, kRegionBoxColour);
  cairo_set_line_width(cairo, 2);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cairo);
}

void DrawRing(cairo_t* cairo, MapPoint centre, double radius, std::uint32_t colour, double width) {
  cairo_new_path(cairo);
  cairo_arc(cairo, centre.x, centre.y, radius, 0, 2 * M_PI);
  SetColour(cairo, 0xffffff);
  cairo_set_line_width(cairo, width + 2);
  cairo_stroke_preserve(cairo);
  SetColour(cairo, colour);
  cairo_set_line_width(cairo, width);
  cairo_stroke(cairo);
}

void DrawMark(cairo_t* cairo, const MapView& view, MapPoint marked) {
  const MapPoint centre = ToPixel(view, marked);
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
  constexpr double kRadius = 10;
  DrawRing(cairo, centre, kRadius, kMarkColour, 2.5);
  cairo_new_path(cairo);
  for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
    cairo_move_to(cairo, centre.x + dx * (kRadius + 2), centre.y + dy * (kRadius + 2));
    cairo_line_to(cairo, centre.x + dx * (kRadius + 9), centre.y + dy * (kRadius + 9));
  }
  SetColour(cairo, kMarkColour);
  cairo_set_line_width(cairo, 2.5);
  cairo_stroke(cairo);
}

}  // namespace

const std::vector<std::uint32_t>& DensityColours() {
  static const std::vector<std::uint32_t> colours = [] {
    std::vector<std::uint32_t> table(256);
    const double last_stop = kViridisStops.size() - 1;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const double at = i * last_stop / (table.size() - 1);
      const auto stop = std::min(static_cast<std::size_t>(at), kViridisStops.size() - 2);
      table[i] = Mix(kViridisStops[stop], kViridisStops[stop + 1], at - stop);
    }
    return table;
  }();
  return colours;
}

void DrawBasemap(cairo_t* cairo, const MapView& view, const Basemap& basemap) {
  cairo_save(cairo);
  SetColour(cairo, kOceanColour);
  cairo_paint(cairo);
  DrawLand(cairo, view, basemap);
  cairo_restore(cairo);
}

MapRenderer::~MapRenderer() {
  if (density_image_ != nullptr) cairo_surface_destroy(density_image_);
  for (cairo_surface_t* image : dot_images_) {
    if (image != nullptr) cairo_surface_destroy(image);
  }
}

void MapRenderer::Reserve(int width, int height) {
  kept_counts_.assign(static_cast<std::size_t>(width) * height, 0);
  few_visible_.reserve(kMostDots);
  DensityImage(width, height);
}

cairo_surface_t* MapRenderer::DensityImage(int width, int height) {
  if (density_image_ == nullptr || cairo_image_surface_get_width(density_image_) != width ||
      cairo_image_surface_get_height(density_image_) != height) {
    if (density_image_ != nullptr) cairo_surface_destroy(density_image_);
    // Cairo clears a new image, which also puts its memory in place.
    density_image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  return density_image_;
}

void MapRenderer::CountVisible(const MapView& view, const MapPois& pois) {
  const std::size_t cells = static_cast<std::size_t>(view.width) * view.height;
  kept_counts_.assign(cells, 0);
  const bool filtered = !pois.dropped.empty();
  dropped_counts_.assign(filtered ? cells : 0, 0);
  few_visible_.clear();
  // ToPixel, unrolled: the one loop that runs once per POI.
  const double left = view.centre.x - view.width / 2.0 * view.metres_per_pixel;
  const double top = view.centre.y + view.height / 2.0 * view.metres_per_pixel;
  const double per_metre = 1 / view.metres_per_pixel;
  const double width = view.width;
  const double height = view.height;
  const std::size_t count = pois.places.size();
  std::int64_t visible = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = (pois.places[i].x - left) * per_metre;
    const double y = (top - pois.places[i].y) * per_metre;
    // One branch, not four: in most views it goes the same way for nearly
    // every POI. A place that is not a number fails it too.
    const bool inside = (x >= 0) & (x < width) & (y >= 0) & (y < height);
    if (!inside) continue;
    const std::size_t cell = static_cast<std::size_t>(y) * view.width + static_cast<std::size_t>(x);
    if (filtered && pois.dropped[i] != 0) {
      ++dropped_counts_[cell];
    } else {
      ++kept_counts_[cell];
    }
    if (++visible <= kMostDots) few_visible_.push_back(static_cast<std::uint32_t>(i));
  }
  visible_ = visible;
}

// A dot, drawn once: copying it is many times faster than drawing a circle per POI.
cairo_surface_t* MapRenderer::DotImage(bool dropped) {
  cairo_surface_t*& image = dot_images_[dropped ? 1 : 0];
  if (image != nullptr) return image;
  // Odd, so that its middle is the middle of a pixel.
  const int size = static_cast<int>(2 * std::ceil(kDotRadius + 1)) + 1;
  image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cairo = cairo_create(image);
  cairo_arc(cairo, size / 2.0, size / 2.0, kDotRadius + 0.75, 0, 2 * M_PI);
  SetColour(cairo, 0xffffff);
  cairo_fill(cairo);
  cairo_arc(cairo, size / 2.0, size / 2.0, kDotRadius - 0.25, 0, 2 * M_PI);
  SetColour(cairo, dropped ? kDroppedColour : kDotColour);
  cairo_fill(cairo);
  cairo_destroy(cairo);
  return image;
}

void MapRenderer::DrawDots(cairo_t* cairo, const MapView& view, const MapPois& pois) {
  // A picture in pixels gets copies of one dot, each centred on its POI's
  // pixel; a document gets circles, which stay sharp at any size.
  const bool pixels = cairo_surface_get_type(cairo_get_target(cairo)) == CAIRO_SURFACE_TYPE_IMAGE;
  // Dropped ones first, so that a kept POI is never hidden under a grey one.
  for (const bool dropped : {true, false}) {
    if (dropped && pois.dropped.empty()) continue;
    cairo_new_path(cairo);
    cairo_surface_t* dot = pixels ? DotImage(dropped) : nullptr;
    const int size = pixels ? cairo_image_surface_get_width(dot) : 0;
    for (const std::uint32_t i : few_visible_) {
      if (pois.Dropped(i) != dropped) continue;
      const MapPoint centre = ToPixel(view, {pois.places[i].x, pois.places[i].y});
      if (!pixels) {
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, centre.x, centre.y, kDotRadius, 0, 2 * M_PI);
        continue;
      }
      // The dot's middle on the middle of the POI's pixel, whole pixels only.
      const double left = std::floor(centre.x) - size / 2;
      const double top = std::floor(centre.y) - size / 2;
      cairo_set_source_surface(cairo, dot, left, top);
      cairo_rectangle(cairo, left, top, size, size);
      cairo_fill(cairo);
    }
    if (pixels) continue;
    SetColour(cairo, 0xffffff);
    cairo_set_line_width(cairo, 1.5);
    cairo_stroke_preserve(cairo);
    SetColour(cairo, dropped ? kDroppedColour : kDotColour);
    cairo_fill(cairo);
  }
}

void MapRenderer::DrawDensity(cairo_t* cairo, const MapView& view) {
  most_kept_ = *std::max_element(kept_counts_.begin(), kept_counts_.end());
  most_dropped_ = dropped_counts_.empty()
                      ? 0
                      : *std::max_element(dropped_counts_.begin(), dropped_counts_.end());
  DensityImage(view.width, view.height);
  // Each count's colour on a logarithmic scale, looked up once per count.
  auto shades = [](std::uint32_t most, auto colour_of) {
    std::vector<std::uint32_t> shade(std::size_t{most} + 1, 0);
    const double top = std::log(std::max<double>(most, 2));
    for (std::uint32_t count = 1; count <= most; ++count) {
      shade[count] = 0xff000000u | colour_of(std::log(double(count)) / top);
    }
    return shade;
  };
  const std::vector<std::uint32_t> kept = shades(most_kept_, ViridisAt);
  const std::vector<std::uint32_t> dropped = shades(most_dropped_, DroppedGreyAt);
  cairo_surface_flush(density_image_);
  unsigned char* data = cairo_image_surface_get_data(density_image_);
  const int stride = cairo_image_surface_get_stride(density_image_);
  const bool filtered = !dropped_counts_.empty() && dropped_counts_.size() == kept_counts_.size();
  for (int row = 0; row < view.height; ++row) {
    auto* out = reinterpret_cast<std::uint32_t*>(data + std::size_t(row) * stride);
    const std::size_t first = std::size_t(row) * view.width;
    for (int column = 0; column < view.width; ++column) {
      const std::uint32_t count = kept_counts_[first + column];
      if (count != 0) {
        out[column] = kept[count];
      } else if (filtered && dropped_counts_[first + column] != 0) {
        out[column] = dropped[dropped_counts_[first + column]];
      } else {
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

// The picture of the basemap for another view, moved and scaled to this one.
void ShowBasemapPicture(cairo_t* cairo, const MapView& view, const BasemapPicture& picture) {
  // Pixel p of this view shows what is at k p + origin in the picture.
  const double k = view.metres_per_pixel / picture.view.metres_per_pixel;
  const MapPoint origin = ToPixel(picture.view, ToMetres(view, {0, 0}));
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

void MapRenderer::Draw(cairo_t* cairo, const MapView& view, const MapScene& scene) {
  cairo_save(cairo);
  cairo_rectangle(cairo, 0, 0, view.width, view.height);
  cairo_clip(cairo);
  SetColour(cairo, kOceanColour);
  cairo_paint(cairo);
  if (scene.basemap != nullptr) {
    DrawLand(cairo, view, *scene.basemap);
  } else if (scene.basemap_picture != nullptr && scene.basemap_picture->image != nullptr) {
    ShowBasemapPicture(cairo, view, *scene.basemap_picture);
  }
  const std::vector<Label> labels = DrawGraticule(cairo, view);
  if (scene.region_box) DrawRegionBox(cairo, view);

  visible_ = 0;
  density_drawn_ = false;
  most_kept_ = most_dropped_ = 0;
  if (scene.pois != nullptr) {
    CountVisible(view, *scene.pois);
    density_drawn_ = visible_ > kMostDots;
    if (density_drawn_) {
      DrawDensity(cairo, view);
    } else {
      DrawDots(cairo, view, *scene.pois);
    }
    if (scene.highlighted && *scene.highlighted < scene.pois->places.size()) {
      const MapPlace place = scene.pois->places[*scene.highlighted];
      DrawRing(cairo, ToPixel(view, {place.x, place.y}), 7, kHighlightColour, 2);
    }
  }
  if (scene.marked) DrawMark(cairo, view, *scene.marked);

  std::vector<Rect> boxes;
  boxes.push_back(DrawTitle(cairo, scene, visible_));
  boxes.push_back(DrawScaleBar(cairo, view));
  if (density_drawn_) boxes.push_back(DrawLegend(cairo, view, most_kept_, most_dropped_));
  DrawLabels(cairo, labels, boxes, view);
  cairo_restore(cairo);
}
