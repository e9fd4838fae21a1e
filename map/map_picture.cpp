/*
 * Renders a map scene through cairo into an output file that is committed only after drawing,
 * encoding and finishing have all succeeded. SVG and PDF surfaces stream their bytes through
 * WriteToOutput, while a PNG is drawn in memory first and then encoded through the same callback.
 * Errors can therefore arise in the writer or in cairo, and both are checked before the commit.
 */
#include "map/map_picture.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <array>
#include <utility>

#include "io/output_file.h"
#include "map/cairo_library.h"
#include "record/ascii_text.h"

namespace {

cairo_status_t WriteToOutput(void* closure, const unsigned char* data, unsigned int length) {
  auto& writer = *static_cast<ByteWriter*>(closure);
  writer.Write(reinterpret_cast<const char*>(data), length);
  // Reporting the writer's failure here puts it into cairo's own status as well.
  return writer.Failed() ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* CreateSurface(PictureKind kind, const MapView& view, ByteWriter& writer) {
  switch (kind) {
    case PictureKind::png:
      return cairo_image_surface_create(CAIRO_FORMAT_RGB24, view.width, view.height);
    case PictureKind::svg:
      return cairo_svg_surface_create_for_stream(WriteToOutput, &writer, view.width, view.height);
    case PictureKind::pdf:
      return cairo_pdf_surface_create_for_stream(WriteToOutput, &writer, view.width, view.height);
  }
  return nullptr;
}

}  // namespace

std::optional<PictureKind> PictureKindOfName(std::string_view path) {
  const auto dot = path.rfind('.');
  // A slash after the last dot puts that dot in a directory name: "maps.v2/town" has no extension.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  static constexpr std::array<std::pair<std::string_view, PictureKind>, 3> kKinds = {
      {{"png", PictureKind::png}, {"svg", PictureKind::svg}, {"pdf", PictureKind::pdf}}};
  for (const auto& [extension, kind] : kKinds) {
    if (EqualIgnoringAsciiCase(path.substr(dot + 1), extension)) return kind;
  }
  return std::nullopt;
}

bool WriteMapPicture(const std::string& path, PictureKind kind, const MapView& view,
                     const MapScene& scene, std::string& error) {
  if (!CairoOpened(error)) return false;
  OutputFile output;
  if (!output.Create(path, error)) return false;
  // The surface keeps a pointer to the writer, so output must outlive it.
  cairo_surface_t* surface = CreateSurface(kind, view, output.Writer());
  cairo_t* cairo = cairo_create(surface);
  MapRenderer renderer;
  renderer.Draw(cairo, view, scene);
  // Taken before the context, which holds any drawing error, is destroyed.
  cairo_status_t status = cairo_status(cairo);
  cairo_destroy(cairo);
  if (status == CAIRO_STATUS_SUCCESS && kind == PictureKind::png) {
    status = cairo_surface_write_to_png_stream(surface, WriteToOutput, &output.Writer());
  }
  // Finishing a document surface writes its last bytes.
  cairo_surface_finish(surface);
  // An earlier error is kept rather than overwritten.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  // Tested first, because the writer's message tells more than cairo's general write error.
  if (output.WriteFailed()) {
    error = output.Writer().Error();
    return false;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    error = cairo_status_to_string(status);
    return false;
  }
  return output.Commit(error);
}
