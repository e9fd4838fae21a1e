/*
 * Defines cairo and FreeType functions under the libraries' own names, as forwarders to the real
 * ones loaded at run time. Two lists of functions drive it all: each is expanded into a struct of
 * pointers, into the lookups that fill them and into the forwarders. The first call of CairoOpened
 * or of a forwarder loads both libraries, and the result, good or bad, is kept until the process
 * ends. Ask CairoOpened before drawing: it can report a failure, while a forwarder without its
 * function can only abort.
 */
#include "map/cairo_library.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>

#include "io/shared_library.h"

// Every function of the two libraries that the map and the window call:
// result, name, parameters, the arguments that pass them on.
// clang-format off
#define POICONV_CAIRO_FUNCTIONS(X) \
  X(void, cairo_arc, (cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2), (cr, xc, yc, radius, angle1, angle2)) \
  X(void, cairo_clip, (cairo_t* cr), (cr)) \
  X(void, cairo_close_path, (cairo_t* cr), (cr)) \
  X(cairo_t*, cairo_create, (cairo_surface_t* target), (target)) \
  X(void, cairo_destroy, (cairo_t* cr), (cr)) \
  X(void, cairo_fill, (cairo_t* cr), (cr)) \
  X(void, cairo_fill_preserve, (cairo_t* cr), (cr)) \
  X(void, cairo_font_extents, (cairo_t* cr, cairo_font_extents_t* extents), (cr, extents)) \
  X(cairo_font_face_t*, cairo_ft_font_face_create_for_ft_face, (FT_Face face, int load_flags), (face, load_flags)) \
  X(cairo_pattern_t*, cairo_get_source, (cairo_t* cr), (cr)) \
  X(cairo_surface_t*, cairo_get_target, (cairo_t* cr), (cr)) \
  X(cairo_surface_t*, cairo_image_surface_create, (cairo_format_t format, int width, int height), (format, width, height)) \
  X(cairo_surface_t*, cairo_image_surface_create_for_data, (unsigned char* data, cairo_format_t format, int width, int height, int stride), (data, format, width, height, stride)) \
  X(cairo_surface_t*, cairo_image_surface_create_from_png_stream, (cairo_read_func_t read_func, void* closure), (read_func, closure)) \
  X(unsigned char*, cairo_image_surface_get_data, (cairo_surface_t* surface), (surface)) \
  X(int, cairo_image_surface_get_height, (cairo_surface_t* surface), (surface)) \
  X(int, cairo_image_surface_get_stride, (cairo_surface_t* surface), (surface)) \
  X(int, cairo_image_surface_get_width, (cairo_surface_t* surface), (surface)) \
  X(void, cairo_line_to, (cairo_t* cr, double x, double y), (cr, x, y)) \
  X(void, cairo_matrix_init, (cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0, double y0), (matrix, xx, yx, xy, yy, x0, y0)) \
  X(void, cairo_move_to, (cairo_t* cr, double x, double y), (cr, x, y)) \
  X(void, cairo_new_path, (cairo_t* cr), (cr)) \
  X(void, cairo_new_sub_path, (cairo_t* cr), (cr)) \
  X(void, cairo_paint, (cairo_t* cr), (cr)) \
  X(void, cairo_pattern_add_color_stop_rgb, (cairo_pattern_t* pattern, double offset, double red, double green, double blue), (pattern, offset, red, green, blue)) \
  X(cairo_pattern_t*, cairo_pattern_create_for_surface, (cairo_surface_t* surface), (surface)) \
  X(cairo_pattern_t*, cairo_pattern_create_linear, (double x0, double y0, double x1, double y1), (x0, y0, x1, y1)) \
  X(void, cairo_pattern_destroy, (cairo_pattern_t* pattern), (pattern)) \
  X(void, cairo_pattern_set_extend, (cairo_pattern_t* pattern, cairo_extend_t extend), (pattern, extend)) \
  X(void, cairo_pattern_set_filter, (cairo_pattern_t* pattern, cairo_filter_t filter), (pattern, filter)) \
  X(void, cairo_pattern_set_matrix, (cairo_pattern_t* pattern, const cairo_matrix_t* matrix), (pattern, matrix)) \
  X(cairo_surface_t*, cairo_pdf_surface_create_for_stream, (cairo_write_func_t write_func, void* closure, double width_in_points, double height_in_points), (write_func, closure, width_in_points, height_in_points)) \
  X(void, cairo_rectangle, (cairo_t* cr, double x, double y, double width, double height), (cr, x, y, width, height)) \
  X(void, cairo_restore, (cairo_t* cr), (cr)) \
  X(void, cairo_save, (cairo_t* cr), (cr)) \
  X(void, cairo_scale, (cairo_t* cr, double sx, double sy), (cr, sx, sy)) \
  X(void, cairo_set_fill_rule, (cairo_t* cr, cairo_fill_rule_t fill_rule), (cr, fill_rule)) \
  X(void, cairo_set_font_face, (cairo_t* cr, cairo_font_face_t* font_face), (cr, font_face)) \
  X(void, cairo_set_font_size, (cairo_t* cr, double size), (cr, size)) \
  X(void, cairo_set_line_join, (cairo_t* cr, cairo_line_join_t line_join), (cr, line_join)) \
  X(void, cairo_set_line_width, (cairo_t* cr, double width), (cr, width)) \
  X(void, cairo_set_source, (cairo_t* cr, cairo_pattern_t* source), (cr, source)) \
  X(void, cairo_set_source_rgba, (cairo_t* cr, double red, double green, double blue, double alpha), (cr, red, green, blue, alpha)) \
  X(void, cairo_set_source_surface, (cairo_t* cr, cairo_surface_t* surface, double x, double y), (cr, surface, x, y)) \
  X(void, cairo_show_text, (cairo_t* cr, const char* utf8), (cr, utf8)) \
  X(cairo_status_t, cairo_status, (cairo_t* cr), (cr)) \
  X(const char*, cairo_status_to_string, (cairo_status_t status), (status)) \
  X(void, cairo_stroke, (cairo_t* cr), (cr)) \
  X(void, cairo_stroke_preserve, (cairo_t* cr), (cr)) \
  X(void, cairo_surface_destroy, (cairo_surface_t* surface), (surface)) \
  X(void, cairo_surface_finish, (cairo_surface_t* surface), (surface)) \
  X(void, cairo_surface_flush, (cairo_surface_t* surface), (surface)) \
  X(cairo_surface_type_t, cairo_surface_get_type, (cairo_surface_t* surface), (surface)) \
  X(void, cairo_surface_mark_dirty, (cairo_surface_t* surface), (surface)) \
  X(cairo_status_t, cairo_surface_status, (cairo_surface_t* surface), (surface)) \
  X(cairo_status_t, cairo_surface_write_to_png_stream, (cairo_surface_t* surface, cairo_write_func_t write_func, void* closure), (surface, write_func, closure)) \
  X(cairo_surface_t*, cairo_svg_surface_create_for_stream, (cairo_write_func_t write_func, void* closure, double width_in_points, double height_in_points), (write_func, closure, width_in_points, height_in_points)) \
  X(void, cairo_text_extents, (cairo_t* cr, const char* utf8, cairo_text_extents_t* extents), (cr, utf8, extents)) \
  X(void, cairo_text_path, (cairo_t* cr, const char* utf8), (cr, utf8)) \
  X(cairo_font_face_t*, cairo_toy_font_face_create, (const char* family, cairo_font_slant_t slant, cairo_font_weight_t weight), (family, slant, weight)) \
  X(void, cairo_translate, (cairo_t* cr, double tx, double ty), (cr, tx, ty))

// A row in one of the two lists is all that a further function needs, as its pointer, lookup and
// forwarder are made from it. The arguments must repeat the parameters in their order: two swapped
// doubles would compile and go unnoticed.
#define POICONV_FREETYPE_FUNCTIONS(X) \
  X(FT_Error, FT_Init_FreeType, (FT_Library* library), (library)) \
  X(FT_Error, FT_New_Memory_Face, (FT_Library library, const FT_Byte* file_base, FT_Long file_size, FT_Long face_index, FT_Face* face), (library, file_base, file_size, face_index, face))
// clang-format on

namespace {

// Each pointer bears the name of the function it stands for and stays null when its lookup fails.
// error is empty only if every lookup succeeded.
struct Functions {
// The row of cairo_clip becomes void(*cairo_clip)(cairo_t* cr) = nullptr, the parentheses round
// the parameters coming from the row itself.
#define POICONV_POINTER(result, name, parameters, arguments) result(*name) parameters = nullptr;
  POICONV_CAIRO_FUNCTIONS(POICONV_POINTER)
  POICONV_FREETYPE_FUNCTIONS(POICONV_POINTER)
#undef POICONV_POINTER
  std::string error;
};

// Keeps the first failure of both libraries together. Cairo's rows are looked up before
// FreeType's, so when neither library can be loaded, error gives the reason for cairo.
template <typename Function>
void Find(SharedLibrary& library, Function*& function, const char* name, std::string& error) {
  library.Find(function, name);
  if (error.empty()) error = library.Error();
}

// A failed lookup does not stop the others: with one name missing from cairo, the remaining
// pointers are still filled, but error is set and CairoOpened refuses the whole set.
Functions Open() {
  Functions functions;
  // Never closed: the functions found are used until the process ends.
  static SharedLibrary freetype(POICONV_FREETYPE_SONAME);
  static SharedLibrary cairo(POICONV_CAIRO_SONAME);
// #name makes the string to look up, so cairo_clip gives Find(cairo, functions.cairo_clip,
// "cairo_clip", functions.error). dlsym knows no types: that the pointer fits the function rests
// on the row alone.
#define POICONV_FIND_CAIRO(result, name, parameters, arguments) \
  Find(cairo, functions.name, #name, functions.error);
#define POICONV_FIND_FREETYPE(result, name, parameters, arguments) \
  Find(freetype, functions.name, #name, functions.error);
  POICONV_CAIRO_FUNCTIONS(POICONV_FIND_CAIRO)
  POICONV_FREETYPE_FUNCTIONS(POICONV_FIND_FREETYPE)
#undef POICONV_FIND_CAIRO
#undef POICONV_FIND_FREETYPE
  return functions;
}

// A static local is initialised once even when several threads arrive together, so Open is not
// repeated and the pointers can be read without a lock. A failure is kept as well: a library
// installed while the process runs is not noticed.
const Functions& Opened() {
  static const Functions functions = Open();
  return functions;
}

// Only a drawing that did not ask CairoOpened first gets here.
[[noreturn]] void Missing(const char* name) {
  // A null pointer means that a lookup failed, so error holds a reason by now. It is the first
  // failure, which may concern another function than name.
  std::fprintf(stderr, "poiconv: %s called without its library: %s\n", name,
               Opened().error.c_str());
  std::abort();
}

}  // namespace

// Overwrites error in either case, with an empty string on success. One missing function is enough
// for false, even when both libraries were loaded.
bool CairoOpened(std::string& error) {
  error = Opened().error;
  return error.empty();
}

extern "C" {
// The body made for cairo_clip ends in return function(cr). That form serves the void rows too,
// since C++ lets a void function return a void expression. Each call goes through Opened, so the
// first one loads the libraries even if CairoOpened was never asked.
#define POICONV_FORWARD(result, name, parameters, arguments) \
  result name parameters {                                   \
    const auto function = Opened().name;                     \
    if (function == nullptr) Missing(#name);                 \
    return function arguments;                               \
  }
// C linkage gives the forwarders the symbol names that the libraries' headers declare, so callers
// use those headers as usual and their calls link to these definitions. As the same headers are
// included above, a row whose result or parameters disagree with them does not compile.
POICONV_CAIRO_FUNCTIONS(POICONV_FORWARD)
POICONV_FREETYPE_FUNCTIONS(POICONV_FORWARD)
#undef POICONV_FORWARD
}
