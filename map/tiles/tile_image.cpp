/*
 * Decodes the bytes of a PNG or JPEG tile into a Cairo image surface. DecodeTile checks the length
 * and picks the decoder by the leading bytes; each decoder checks the pixel size from the header
 * before memory for the pixels is allocated. PNG goes through Cairo's own reader, fed by
 * ReadPngBytes, while JPEG goes through libjpeg, looked up at run time, with fatal errors jumping
 * back into DecodeJpeg. Failures give a null surface and a reason in error.
 */
#include "map/tiles/tile_image.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/shared_library.h"

namespace {

// The position within the bytes; it never passes their end, so the subtraction in ReadPngBytes
// cannot wrap.
struct PngReading {
  std::string_view bytes;
  std::size_t at = 0;
};

cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
  auto& reading = *static_cast<PngReading*>(closure);
  // All or nothing: with 4 bytes left, a request for 8 is an error and nothing is copied.
  if (reading.bytes.size() - reading.at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reading.bytes.data() + reading.at, length);
  reading.at += length;
  return CAIRO_STATUS_SUCCESS;
}

bool SizeFits(int width, int height) {
  return width > 0 && height > 0 && width <= kMostTileSide && height <= kMostTileSide;
}

TileSurface DecodePng(std::string_view bytes, std::string& error) {
  // The size stands in the header's first chunk: read it before Cairo allocates.
  const auto big_endian = [&](std::size_t at) {
    return int((unsigned(static_cast<unsigned char>(bytes[at])) << 24) |
               (unsigned(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (unsigned(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               unsigned(static_cast<unsigned char>(bytes[at + 3])));
  };
  // The signature takes 8 bytes and the first chunk's length and type 4 each, so width stands at
  // 16 and height at 20, ending at 24. The bytes 00 00 01 00 make 256; a value with the top bit
  // set turns negative and SizeFits refuses it.
  if (bytes.size() < 24 || !SizeFits(big_endian(16), big_endian(20))) {
    error = "a PNG of no tile's size";
    return nullptr;
  }
  PngReading reading{bytes};
  TileSurface surface(cairo_image_surface_create_from_png_stream(ReadPngBytes, &reading),
                      cairo_surface_destroy);
  // Cairo reports failure through the status of the surface it returns, not by a null pointer, so
  // a failed surface still has to be destroyed.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    error = std::string("a damaged PNG (") +
            cairo_status_to_string(cairo_surface_status(surface.get())) + ")";
    return nullptr;
  }
  return surface;
}

// libjpeg's functions, found in it when the first JPEG tile is decoded.
struct LibJpeg {
  decltype(&jpeg_std_error) StdError;
  decltype(&jpeg_CreateDecompress) CreateDecompress;
  decltype(&jpeg_mem_src) MemSrc;
  decltype(&jpeg_read_header) ReadHeader;
  decltype(&jpeg_start_decompress) StartDecompress;
  decltype(&jpeg_read_scanlines) ReadScanlines;
  decltype(&jpeg_finish_decompress) FinishDecompress;
  decltype(&jpeg_destroy_decompress) DestroyDecompress;
  std::string error;
};

const LibJpeg& Jpeg() {
  static const LibJpeg functions = [] {
    static SharedLibrary library(POICONV_LIBJPEG_SONAME);
    LibJpeg found;
    library.Find(found.StdError, "jpeg_std_error");
    library.Find(found.CreateDecompress, "jpeg_CreateDecompress");
    library.Find(found.MemSrc, "jpeg_mem_src");
    library.Find(found.ReadHeader, "jpeg_read_header");
    library.Find(found.StartDecompress, "jpeg_start_decompress");
    library.Find(found.ReadScanlines, "jpeg_read_scanlines");
    library.Find(found.FinishDecompress, "jpeg_finish_decompress");
    library.Find(found.DestroyDecompress, "jpeg_destroy_decompress");
    found.error = library.Error();
    return found;
  }();
  return functions;
}

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decoder, which then gives up on the tile.
struct JpegFailure {
  // Must stay the first member: libjpeg knows only this part, and LeaveJpeg casts its address back
  // to the whole JpegFailure.
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void LeaveJpeg(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  // The text is formatted before the jump, while libjpeg's error details are at hand; DecodeJpeg
  // reads it from message afterwards.
  failure->manager.format_message(info, failure->message);
  std::longjmp(failure->back, 1);
}

// Replaces the standard handler, which prints to stderr. Warnings come this way and do not stop
// the decoding.
void IgnoreJpegMessage(j_common_ptr) {}

// Fills surface from a started decompression, row by row; plain C data only,
// since a failure jumps out of it.
void CopyJpegRows(const LibJpeg& jpeg, jpeg_decompress_struct& info, cairo_surface_t* surface,
                  std::vector<unsigned char>& row) {
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const int channels = info.output_components;
  while (info.output_scanline < info.output_height) {
    unsigned char* line = row.data();
    // Read before ReadScanlines, which advances output_scanline.
    const int y = int(info.output_scanline);
    if (jpeg.ReadScanlines(&info, &line, 1) != 1) break;
    // Rows start stride bytes apart, which may be more than the pixels need.
    auto* out = reinterpret_cast<std::uint32_t*>(pixels + std::ptrdiff_t(y) * stride);
    for (unsigned x = 0; x < info.output_width; ++x) {
      const unsigned char* in = line + x * unsigned(channels);
      const std::uint32_t r = in[0];
      // A grey image has one channel, repeated for all three colours. RGB24 pixels are 32-bit
      // words: 0x12, 0x34, 0x56 become 0xff123456.
      const std::uint32_t g = channels == 3 ? in[1] : in[0];
      const std::uint32_t b = channels == 3 ? in[2] : in[0];
      out[x] = 0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
}

TileSurface DecodeJpeg(std::string_view bytes, std::string& error) {
  const LibJpeg& jpeg = Jpeg();
  if (!jpeg.error.empty()) {
    error = "JPEG tiles cannot be read: " + jpeg.error;
    return nullptr;
  }
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg.StdError(&failure.manager);
  failure.manager.error_exit = LeaveJpeg;
  failure.manager.output_message = IgnoreJpegMessage;
  // Set after setjmp and read after a jump back: volatile keeps it in memory.
  cairo_surface_t* volatile surface = nullptr;
  // Declared before setjmp, so that a jump back does not pass over its destructor.
  std::vector<unsigned char> row;
  // setjmp returns 0 when first called and 1 after LeaveJpeg's jump. It has to precede
  // CreateDecompress, which can already fail when the library's version or structure size does not
  // match.
  if (setjmp(failure.back) != 0) {
    jpeg.DestroyDecompress(&info);
    if (surface != nullptr) cairo_surface_destroy(surface);
    error = std::string("a damaged JPEG (") + failure.message + ")";
    return nullptr;
  }
  jpeg.CreateDecompress(&info, JPEG_LIB_VERSION, sizeof info);
  jpeg.MemSrc(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<unsigned long>(bytes.size()));
  jpeg.ReadHeader(&info, TRUE);
  if (!SizeFits(int(info.image_width), int(info.image_height))) {
    jpeg.DestroyDecompress(&info);
    error = "a JPEG of no tile's size";
    return nullptr;
  }
  // Must be set between ReadHeader, which chooses a default, and StartDecompress, which fixes
  // output_components: 1 for grey, 3 for RGB, the two cases CopyJpegRows handles.
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg.StartDecompress(&info);
  row.resize(std::size_t(info.output_width) * std::size_t(info.output_components));
  surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(info.output_width),
                                       int(info.output_height));
  // Cairo requires a flush before its pixels are written directly, and mark_dirty afterwards so
  // that it drops anything it has cached of them.
  cairo_surface_flush(surface);
  CopyJpegRows(jpeg, info, surface, row);
  cairo_surface_mark_dirty(surface);
  jpeg.FinishDecompress(&info);
  jpeg.DestroyDecompress(&info);
  // From here the returned TileSurface owns the surface; until then the failure branch above
  // destroys it.
  return TileSurface(surface, cairo_surface_destroy);
}

}  // namespace

TileSurface DecodeTile(std::string_view bytes, std::string& error) {
  if (bytes.size() > kMostTileBytes) {
    error = "more than " + std::to_string(kMostTileBytes) + " bytes";
    return nullptr;
  }
  // The format is judged by content alone. DecodePng relies on this match, as it does not check
  // the signature itself before reading the size.
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return DecodePng(bytes, error);
  if (bytes.starts_with("\xff\xd8\xff")) return DecodeJpeg(bytes, error);
  error = "neither a PNG nor a JPEG";
  return nullptr;
}

std::size_t TileSurfaceBytes(cairo_surface_t* surface) {
  // Counts whole rows with their padding: 256 by 256 pixels at 4 bytes, with a stride of 1024,
  // take 262144 bytes.
  return std::size_t(cairo_image_surface_get_stride(surface)) *
         std::size_t(cairo_image_surface_get_height(surface));
}
