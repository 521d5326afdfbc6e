/*
 * Encodes a packed 8-bit RGB picture through libpng into an output file, committed only when the
 * whole encoding succeeded and discarded otherwise.
 */
#include "capture/png_file.h"

#include <png.h>

#include <cstdio>

#include "base/output_file.h"

namespace {

bool write_png(FILE* f, const uint8_t* data, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // A libpng error in the calls below jumps back here with a nonzero value, which leads to the
  // else branch.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows lie top first without padding: at width 320, row 2 starts at byte 2 * 320 * 3 = 1920.
    for (int y = 0; y < height; ++y) png_write_row(png, data + size_t(y) * width * 3);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  // Success and failure both end here, also when either struct was never created.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}

}  // namespace

bool save_png_file(const std::string& path, const uint8_t* rgb, int width, int height) {
  OutputFile out;
  if (!output_create(out, path)) return false;
  if (write_png(out.file, rgb, width, height)) return output_commit(out);
  output_discard(out);
  return false;
}
