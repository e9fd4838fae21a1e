/*
 * Draws the region's outline and the translucent boxes at the map's edges. For each box the
 * rectangle is worked out first, then the panel is filled, then the contents go on top, and the
 * rectangle is returned. Cairo measures and writes with the font last set on the context, so each
 * UseFont must come before the measuring or writing it is meant for.
 */
#include "map/layers/overlays.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "map/layers/poi_layer.h"
#include "map/map_text.h"

namespace {

constexpr double kTitleSize = 14;
constexpr double kPad = 8;  // between the image's edge and a box, and inside a box

void DrawPanel(cairo_t* cairo, const PixelRect& rect) {
  cairo_rectangle(cairo, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  SetColour(cairo, 0xffffff, 0.85);
  // Keeps the rectangle as the path, so that the grey edge runs along the same outline.
  cairo_fill_preserve(cairo);
  SetColour(cairo, 0x808080, 0.6);
  cairo_set_line_width(cairo, 1);
  cairo_stroke(cairo);
}

// A round length: 1, 2 or 5 times a power of ten, at most most metres.
double RoundLength(double most) {
  // For 350 the power is 100: 500 is too long, 200 fits and is returned. The factors run from
  // large to small so that the longest fit wins.
  const double power = std::pow(10.0, std::floor(std::log10(most)));
  for (const double factor : {5.0, 2.0, 1.0}) {
    if (factor * power <= most) return factor * power;
  }
  // Reached only if rounding in the logarithm or the power makes the power itself come out above
  // most.
  return power;
}

std::vector<std::string> CountLines(const MapScene& scene, std::int64_t visible) {
  std::vector<std::string> lines;
  // Without POIs there are no counts, and the title's box holds the title alone.
  if (scene.pois == nullptr) return lines;
  const MapPois& pois = *scene.pois;
  lines.push_back(PoiCountLine(pois.Count(), pois.unplaced_count, visible, scene.language,
                               pois.beyond_limit_count));
  if (pois.beyond_limit_count > 0) {
    lines.push_back(BeyondLimitLine(pois.beyond_limit_count, scene.language));
  }
  if (scene.region_box) {
    lines.push_back(RegionCountLine(pois.Count(), pois.dropped_count, scene.language));
  }
  return lines;
}

void DrawRamp(cairo_t* cairo, double left, double top, double width, double height,
              std::uint32_t (*colour_at)(double)) {
  // The pattern runs from left to left + width in the context's own coordinates, so it lines up
  // with the rectangle filled below.
  cairo_pattern_t* ramp = cairo_pattern_create_linear(left, 0, left + width, 0);
  // 17 stops, both ends included; cairo blends between them, which follows a curved colour scale
  // closely.
  for (int i = 0; i <= 16; ++i) {
    const Colour colour = Rgb(colour_at(i / 16.0));
    cairo_pattern_add_color_stop_rgb(ramp, i / 16.0, colour.red, colour.green, colour.blue);
  }
  cairo_rectangle(cairo, left, top, width, height);
  cairo_set_source(cairo, ramp);
  cairo_fill(cairo);
  // Gives up this function's reference; the context holds its own until another source is set, so
  // text written next needs its colour set again.
  cairo_pattern_destroy(ramp);
}

}  // namespace

void DrawRegionBox(cairo_t* cairo, const MapView& view) {
  // Meridians are upright and parallels level in this projection, so two opposite corners give the
  // whole box.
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

PixelRect DrawTitle(cairo_t* cairo, const MapScene& scene, std::int64_t visible) {
  const std::vector<std::string> lines = CountLines(scene, visible);
  // The box is measured from the fonts' own heights, so that every line's
  // descenders stay inside it whatever the size.
  cairo_font_extents_t title_font;
  cairo_font_extents_t line_font;
  UseFont(cairo, kTitleSize, true);
  cairo_font_extents(cairo, &title_font);
  // Measured while the bold title font is still set; the lines below are measured in their own
  // font.
  double width = TextWidth(cairo, scene.title);
  UseFont(cairo, kFontSize, false);
  cairo_font_extents(cairo, &line_font);
  for (const std::string& line : lines) width = std::max(width, TextWidth(cairo, line));
  // Two pixels are added between lines; half of that is left under each line's descenders when it
  // is written.
  const double line_height = line_font.ascent + line_font.descent + 2;
  const double height = title_font.ascent + title_font.descent + line_height * lines.size();
  // One kPad outside the box and one inside at each end, hence 3 at the far side: the contents
  // start at 16 and end kPad short of the edge.
  const PixelRect rect{kPad, kPad, kPad * 3 + width, kPad * 3 + height};
  DrawPanel(cairo, rect);
  SetColour(cairo, kTextColour);
  UseFont(cairo, kTitleSize, true);
  double y = kPad * 2 + title_font.ascent;
  cairo_move_to(cairo, kPad * 2, y);
  cairo_show_text(cairo, scene.title.c_str());
  y += title_font.descent;
  UseFont(cairo, kFontSize, false);
  for (const std::string& line : lines) {
    // y is the bottom of the line being written, and the baseline lies its descent and 1 pixel
    // higher. After the last line y is exactly kPad above the box's lower edge.
    y += line_height;
    cairo_move_to(cairo, kPad * 2, y - line_font.descent - 1);
    cairo_show_text(cairo, line.c_str());
  }
  return rect;
}

PixelRect DrawScaleBar(cairo_t* cairo, const MapView& view, MapLanguage language) {
  constexpr double kLongest = 140;
  // The projection stretches lengths by 1 / cos(latitude). At 60 degrees, 100 projected metres a
  // pixel are 50 on the ground, so the longest bar is 7000 metres, RoundLength gives 5000, and the
  // bar is 100 pixels long.
  const double latitude = DegreesOfMetres(view.centre).y;
  const double ground_per_pixel =
      view.metres_per_pixel * std::cos(latitude * std::numbers::pi / 180);
  // Also true for a value that is not a number; nothing is drawn and the box returned is empty.
  if (!(ground_per_pixel > 0)) return {};
  const double length = RoundLength(kLongest * ground_per_pixel);
  const double pixels = length / ground_per_pixel;
  const double left = kPad + 4;
  const double bottom = view.height - 26.0;
  // A rounded length can be as little as two fifths of the longest, 56 pixels, so the panel allows
  // at least 60 to leave its label room.
  const PixelRect rect{left - 4, bottom - 24, left + std::max(pixels, 60.0) + 8, bottom + 6};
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
  cairo_show_text(cairo, DistanceLabel(length, language).c_str());
  return rect;
}

PixelRect DrawDensityLegend(cairo_t* cairo, const MapView& view, std::uint32_t most_kept,
                            std::uint32_t most_dropped, MapLanguage language) {
  const LegendWords& words = LegendWordsOf(language);
  constexpr double kRampWidth = 160;
  constexpr double kRampHeight = 10;
  const bool both = most_dropped > 0;
  // Each ramp takes 10 + 12 + 10 = 32 pixels, the same as the steps of y in the ramp lambda below,
  // so the two must change together. One ramp makes the box 66 high, two make it 98.
  const double height = 2 * kPad + kFontSize + 6 + (kRampHeight + kFontSize + 10) * (both ? 2 : 1);
  const PixelRect rect{view.width - kPad - kRampWidth - 2 * kPad, kPad, view.width - kPad,
                       kPad + height};
  DrawPanel(cairo, rect);
  UseFont(cairo, kFontSize, false);
  SetColour(cairo, kTextColour);
  const double left = rect.left + kPad;
  double y = rect.top + kPad + kFontSize;
  cairo_move_to(cairo, left, y);
  cairo_show_text(cairo, words.title);
  auto ramp = [&](std::uint32_t most, std::uint32_t (*colour_at)(double), const char* what) {
    y += 6;
    DrawRamp(cairo, left, y, kRampWidth, kRampHeight, colour_at);
    y += kRampHeight + kFontSize + 2;
    UseFont(cairo, kFontSize - 1, false);
    // DrawRamp leaves its pattern as the source, and the text would be painted with it.
    SetColour(cairo, kTextColour);
    cairo_move_to(cairo, left, y);
    cairo_show_text(cairo, (std::string("1 ") + what).c_str());
    const std::string top = GroupedDigits(most, language);
    // Set back by its own width so that the largest count ends flush with the ramp.
    cairo_move_to(cairo, left + kRampWidth - TextWidth(cairo, top), y);
    cairo_show_text(cairo, top.c_str());
    y += 2;
  };
  // With one ramp alone there is nothing to tell it from, so its word is left out.
  if (most_kept > 0) ramp(most_kept, ViridisAt, both ? words.kept : "");
  if (both) ramp(most_dropped, DroppedGreyAt, words.dropped);
  return rect;
}
