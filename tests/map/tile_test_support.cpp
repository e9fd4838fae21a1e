/*
 * Builds solid-colour tiles in memory and reads colours back from decoded pictures, so a test can
 * compare a tile's pixels with the colour it put in. The encoders return the compressed bytes as
 * strings, which can be served as they are or written as blobs into an SQLite file of tiles and
 * metadata. Colours are read with the top byte masked off, and JPEG results are compared with a
 * tolerance. The functions share no state.
 */
#include "tile_test_support.h"

#include <jpeglib.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Cairo hands over the PNG in pieces, so each call appends to the string that closure points to.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void Run(sqlite3* database, const std::string& statement) {
  if (sqlite3_exec(database, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(database));
  }
}

}  // namespace

std::string SolidPng(std::uint32_t rgb, int side) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side);
  cairo_t* cairo = cairo_create(surface);
  // Cairo takes channels from 0 to 1: 0x3366cc becomes 0.2, 0.4, 0.8.
  cairo_set_source_rgb(cairo, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                       (rgb & 0xff) / 255.0);
  cairo_paint(cairo);
  cairo_destroy(cairo);
  std::string bytes;
  cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

std::string SolidJpeg(std::uint32_t rgb, int side) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The error manager must be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer, libjpeg allocates the output itself; the caller has to free it.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(side);
  info.image_height = JDIMENSION(side);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first, and the quality afterwards
  // adjusts the tables they install.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t(side) * 3);
  for (int x = 0; x < side; ++x) {
    row[std::size_t(x) * 3] = (rgb >> 16) & 0xff;
    row[std::size_t(x) * 3 + 1] = (rgb >> 8) & 0xff;
    row[std::size_t(x) * 3 + 2] = rgb & 0xff;
  }
  // Every line is the same row; jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    unsigned char* line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffer and size are final only after jpeg_finish_compress.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

// Expects a path without these tables, as CREATE TABLE throws if they exist. Rows are stored
// unflipped, so keys must already count from the south.
void WriteMbtiles(const std::string& path, const std::map<TileKey, std::string>& tms_tiles,
                  const std::map<std::string, std::string>& metadata) {
  sqlite3* database = nullptr;
  if (sqlite3_open(path.c_str(), &database) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  Run(database, "CREATE TABLE metadata (name TEXT, value TEXT)");
  Run(database,
      "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data "
      "BLOB)");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(database, "INSERT INTO tiles VALUES (?1, ?2, ?3, ?4)", -1, &insert, nullptr);
  for (const auto& [key, bytes] : tms_tiles) {
    sqlite3_bind_int64(insert, 1, key.z);
    sqlite3_bind_int64(insert, 2, key.x);
    sqlite3_bind_int64(insert, 3, key.y);
    sqlite3_bind_blob(insert, 4, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A stepped statement must be reset before it takes new bindings.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_prepare_v2(database, "INSERT INTO metadata VALUES (?1, ?2)", -1, &insert, nullptr);
  for (const auto& [name, value] : metadata) {
    sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, value.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_close(database);
}

std::uint32_t PixelColour(cairo_surface_t* image, int x, int y) {
  cairo_surface_flush(image);
  // Rows are stride bytes apart, which may be more than the width needs.
  const unsigned char* row = cairo_image_surface_get_data(image) +
                             std::size_t(y) * std::size_t(cairo_image_surface_get_stride(image));
  return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xffffff;
}

// Compares by channel because whole numbers mislead: 0x0000ff and 0x000100 differ by 1, but their
// blues by 255.
bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}
