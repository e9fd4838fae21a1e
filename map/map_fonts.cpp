#include "map/map_fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>

// The bytes of assets/fonts/LiberationSans-*.ttf, compiled in by the build.
extern const unsigned char kRegularFontBytes[];
extern const std::size_t kRegularFontBytesSize;
extern const unsigned char kBoldFontBytes[];
extern const std::size_t kBoldFontBytesSize;

namespace {

// A face read from bytes in memory; should FreeType fail, cairo's own choice of a sans serif.
cairo_font_face_t* FaceOf(const unsigned char* bytes, std::size_t size, bool bold) {
  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  FT_Face face = nullptr;
  if (library == nullptr ||
      FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face) != 0) {
    return cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL,
                                      bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  }
  // Kept for the program's life, like the bytes it reads.
  return cairo_ft_font_face_create_for_ft_face(face, 0);
}

}  // namespace

cairo_font_face_t* MapFontFace(bool bold) {
  static cairo_font_face_t* const regular = FaceOf(kRegularFontBytes, kRegularFontBytesSize, false);
  static cairo_font_face_t* const heavy = FaceOf(kBoldFontBytes, kBoldFontBytesSize, true);
  return bold ? heavy : regular;
}

std::span<const unsigned char> MapFontFile(bool bold) {
  return bold ? std::span(kBoldFontBytes, kBoldFontBytesSize)
              : std::span(kRegularFontBytes, kRegularFontBytesSize);
}
