/*
 * Writes RGB pictures as PNG files through libpng; save_png_file has write_png_file fill a
 * temporary file and renames it after success.
 */
#include "display/png_file.h"

#include <png.h>

#include <cstdio>

bool write_png_file(const std::string& path, const uint8_t* data, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info;
  // libpng reports an error by jumping back here with a value other than 0, which leads to the
  // else branch and so still to the cleanup.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, data + size_t(y) * width * 3);
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // fclose writes out what is still buffered, so a full disk may show only here.
  return (std::fclose(f) == 0) && ok;
}

bool save_png_file(const std::string& path, const uint8_t* rgb, int width, int height) {
  const std::string temp = path + ".part";
  if (write_png_file(temp, rgb, width, height) && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}
