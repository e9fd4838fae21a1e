/*
 * Small wrappers over cairo that leave their colour or font set on the context, so TextWidth
 * measures in whatever font was chosen last.
 */
#include "map/layers/drawing.h"

#include "map/map_fonts.h"

void SetColour(cairo_t* cairo, std::uint32_t rgb, double alpha) {
  const Colour colour = Rgb(rgb);
  cairo_set_source_rgba(cairo, colour.red, colour.green, colour.blue, alpha);
}

void UseFont(cairo_t* cairo, double size, bool bold) {
  cairo_set_font_face(cairo, MapFontFace(bold));
  cairo_set_font_size(cairo, size);
}

double TextWidth(cairo_t* cairo, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cairo, text.c_str(), &extents);
  // The advance counts trailing spaces too, unlike the inked width.
  return extents.x_advance;
}
