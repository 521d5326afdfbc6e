#include "tool/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "tool/error.h"

namespace {

struct File {
  FILE* f;
  explicit File(FILE* f_) : f(f_) {}
  ~File() { if (f) std::fclose(f); }
};

void write_png(const std::string& path, int width, int height, int color_type, const uint8_t* rows,
               size_t stride, const Palette8* palette) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file.f) throw ToolError("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw ToolError("out of memory writing " + path);
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ToolError("cannot write " + path);
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  if (palette) {
    for (int i = 0; i < 256; ++i) colours[i] = {(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
    png_set_PLTE(png, info, colours, 256);
  }
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, rows + size_t(y) * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

PngImage read_png(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file.f) throw ToolError("cannot open " + path);
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file.f) != 8 || png_sig_cmp(signature, 0, 8))
    throw ToolError(path + " is not a PNG file");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ToolError("out of memory reading " + path);
  }
  PngImage result;
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw ToolError(path + " is a damaged PNG file");
  }
  png_init_io(png, file.f);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || width > 65535 || height > 65535) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw ToolError(path + ": picture size out of range");
  }
  const int color_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  result.width = int(width);
  result.height = int(height);
  result.paletted = color_type == PNG_COLOR_TYPE_PALETTE;
  if (result.paletted) {
    if (bit_depth < 8) png_set_packing(png);
    result.indexed = IndexedImage(int(width), int(height));
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count && i < 256; ++i) {
      result.indexed.palette[3 * i] = colours[i].red;
      result.indexed.palette[3 * i + 1] = colours[i].green;
      result.indexed.palette[3 * i + 2] = colours[i].blue;
    }
    png_read_update_info(png, info);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &result.indexed.pixels[size_t(y) * width];
    png_read_image(png, rows.data());
  } else {
    if (bit_depth == 16) png_set_strip_16(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (bit_depth < 8) png_set_expand(png);
    if (color_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    png_set_tRNS_to_alpha(png);
    png_read_update_info(png, info);
    const size_t rowbytes = png_get_rowbytes(png, info);
    pixels.assign(rowbytes * height, 0);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &pixels[size_t(y) * rowbytes];
    png_read_image(png, rows.data());
    const size_t channels = rowbytes / width;
    result.rgb.resize(size_t(width) * height * 3);
    for (size_t i = 0; i < size_t(width) * height; ++i)
      std::memcpy(&result.rgb[3 * i], &pixels[i * channels], 3);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

void write_png_indexed(const std::string& path, const IndexedImage& image) {
  write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.pixels.data(), size_t(image.width),
            &image.palette);
}

void write_png_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  write_png(path, width, height, PNG_COLOR_TYPE_RGB, rgb.data(), size_t(width) * 3, nullptr);
}
