/*
 * Draws the graticule in two passes, so that other things can be drawn over the lines before their
 * degrees are written. The first pass picks a step from the view's scale, strokes the lines at its
 * multiples and returns a label for each, longitudes before latitudes. The second pass takes these
 * labels in that order and writes each one that finds room, so where two would collide in a corner
 * the longitude wins.
 */
#include "map/layers/graticule_layer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "map/map_text.h"

namespace {

constexpr std::uint32_t kGraticuleColour = 0xffffff;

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
  // Along the equator. If a degree spans 50 pixels and minimum is 90, a step of 1 gives 50 and is
  // passed over, and 2 gives 100 and is chosen. The table must stay in ascending order, since the
  // first step that fits is returned.
  const double metres_per_degree = kHalfWorld / 180;
  for (const GraticuleStep& step : kSteps) {
    if (step.degrees * metres_per_degree / view.metres_per_pixel >= minimum) return step;
  }
  // So far out that even 60 degrees is narrower than minimum: the coarsest step is used all the
  // same.
  return kSteps.back();
}

// Text with a light halo, legible over anything; baseline at y.
void HaloText(cairo_t* cairo, const std::string& text, double x, double y) {
  cairo_new_path(cairo);
  cairo_move_to(cairo, x, y);
  cairo_text_path(cairo, text.c_str());
  cairo_set_line_width(cairo, 3);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_ROUND);
  SetColour(cairo, 0xffffff, 0.85);
  // The path is kept for the fill, which then covers the inner half of the stroke; 1.5 pixels of
  // halo remain outside the letters.
  cairo_stroke_preserve(cairo);
  SetColour(cairo, kTextColour);
  cairo_fill(cairo);
}

}  // namespace

std::vector<GraticuleLabel> DrawGraticuleLines(cairo_t* cairo, const MapView& view,
                                               MapLanguage language, double scale) {
  const GraticuleStep step = ChooseStep(view, 90 * scale);
  const MapBox visible = VisibleBox(view);
  // A view can reach above and below the world, so its top and bottom are held to the world's edge
  // before they are turned into degrees.
  const MapPoint south_west =
      DegreesOfMetres({visible.left, std::max(visible.bottom, -kHalfWorld)});
  const MapPoint north_east = DegreesOfMetres({visible.right, std::min(visible.top, kHalfWorld)});
  std::vector<GraticuleLabel> labels;
  cairo_new_path(cairo);
  // The view may reach across 180 degrees: its lines go on into the next
  // copy of the world, labelled as the longitudes they are there.
  const double first_longitude = std::ceil(std::max(south_west.x, -540.0) / step.degrees);
  const double last_longitude = std::floor(std::min(north_east.x, 540.0) / step.degrees);
  // i counts whole steps and each longitude is multiplied out from it, so rounding errors do not
  // add up from line to line.
  for (double i = first_longitude; i <= last_longitude; ++i) {
    const double longitude = i * step.degrees;
    const double x = ToPixel(view, MetresOfDegrees(longitude, 0)).x;
    cairo_move_to(cairo, x, 0);
    cairo_line_to(cairo, x, view.height);
    // Brings the longitude back to one turn: 190 becomes 190 - 360 * 1 = -170. The line itself
    // stays at x, in the copy of the world where it was found.
    const double wrapped = longitude - 360 * std::round(longitude / 360);
    labels.push_back(
        {DegreeLabel(wrapped, step.decimals, true, language), x, double(view.height), true});
  }
  // Latitudes stop at 85 degrees either way: with a step of 10 the last line is floor(8.5) = 8
  // steps, at 80.
  const double first_latitude = std::ceil(std::max(south_west.y, -85.0) / step.degrees);
  const double last_latitude = std::floor(std::min(north_east.y, 85.0) / step.degrees);
  for (double i = first_latitude; i <= last_latitude; ++i) {
    const double latitude = i * step.degrees;
    const double y = ToPixel(view, MetresOfDegrees(0, latitude)).y;
    cairo_move_to(cairo, 0, y);
    cairo_line_to(cairo, view.width, y);
    labels.push_back({DegreeLabel(latitude, step.decimals, false, language), 0, y, false});
  }
  // All the lines are one path stroked once, so the translucent colour does not come out denser
  // where they cross.
  SetColour(cairo, kGraticuleColour, 0.7);
  cairo_set_line_width(cairo, 0.8 * scale);
  cairo_stroke(cairo);
  return labels;
}

std::vector<PixelRect> DrawGraticuleLabels(cairo_t* cairo,
                                           const std::vector<GraticuleLabel>& labels,
                                           const std::vector<PixelRect>& boxes,
                                           const MapView& view) {
  UseFont(cairo, kFontSize - 1, false);
  // A copy that grows with each label written, so later labels avoid the earlier ones as well as
  // the boxes.
  std::vector<PixelRect> taken = boxes;
  std::vector<PixelRect> written;
  for (const GraticuleLabel& label : labels) {
    const double width = TextWidth(cairo, label.text);
    PixelRect rect;
    if (label.longitude) {
      // Centred on its line but kept 2 pixels inside the image: a label 40 wide at x = 10 would
      // start at -10 and is moved to 2.
      const double x = std::clamp(label.x - width / 2, 2.0, view.width - width - 2);
      rect = {x, view.height - 18.0, x + width, view.height - 4.0};
    } else {
      // Too near the top the text would be cut off, and too near the bottom it would run into the
      // row of longitudes.
      if (label.y < 16 || label.y > view.height - 22) continue;
      rect = {4, label.y - 14, 4 + width, label.y - 2};
    }
    if (std::any_of(taken.begin(), taken.end(),
                    [&](const PixelRect& r) { return r.Overlaps(rect); })) {
      continue;
    }
    // Widened by 6 pixels at each side so that neighbours in a row keep a gap; the caller gets the
    // label's own box.
    taken.push_back({rect.left - 6, rect.top, rect.right + 6, rect.bottom});
    written.push_back(rect);
    HaloText(cairo, label.text, rect.left, rect.bottom - 2);
  }
  return written;
}
