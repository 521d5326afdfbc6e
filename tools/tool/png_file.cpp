/*
 * Reads PNG files into palette indices or 8-bit RGB, and writes both kinds as 8-bit,
 * non-interlaced files. libpng reports errors by a long jump, so the code here turns each jump
 * into a ToolError while file handles and libpng structs are released by destructors or explicit
 * calls. Reading goes in a fixed order: signature and size check, header, choice of conversions,
 * then pixel rows. The conversions bring the various PNG formats to one byte an index or at least
 * three bytes a colour, which a common row step then stores.
 */
#include "tool/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "base/quoted.h"
#include "tool/error.h"

namespace {

// Closes the handle on every way out, thrown errors included. It may hold null after a failed
// open, which the users test for. It must not be copied, or the handle would be closed twice.
struct File {
  FILE* f;
  explicit File(FILE* f_) : f(f_) {}
  ~File() { if (f) std::fclose(f); }
};

// Rows lie stride bytes apart from the top down, and rows must hold height * stride bytes. The
// palette is given for the paletted colour type and is null for RGB.
void write_png(const std::string& path, int width, int height, int color_type, const uint8_t* rows,
               size_t stride, const Palette8* palette) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file.f) throw ToolError("cannot create " + ::quoted(path));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers both failures, since it is also null when the write struct could not be
  // made.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw ToolError("out of memory writing " + ::quoted(path));
  }
  // An error in any libpng call below lands here a second time. The file, png and info are set
  // before this point and not changed until the final destroy, so they are still valid for the
  // clean-up.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw ToolError("cannot write " + ::quoted(path));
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

namespace {

// libpng's failures are kept for the message; its warnings are not shown (they would repeat
// the file's bytes).
struct PngFailure {
  std::string message;
};

// libpng requires that its error handler does not return. The text is copied before the jump
// because it may lie in a buffer of a function the jump abandons.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  static_cast<PngFailure*>(png_get_error_ptr(png))->message = message ? message : "";
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// PNG stores numbers with the high byte first: 00 00 01 40 is 320. The casts come before the
// shifts so that a high first byte is not shifted into an int's sign bit.
uint32_t big_endian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The steps that may fail inside libpng, apart from any C++ object of their own: a failure
// jumps back here and returns false.
template <typename Steps>
bool run_png(png_structp png, Steps&& steps) {
  // The jump point dies when this function returns, so each later group of libpng calls that can
  // fail needs its own run_png.
  if (setjmp(png_jmpbuf(png))) return false;
  steps();
  return true;
}

}  // namespace

PngImage read_png(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file.f) throw ToolError("cannot open " + ::quoted(path));
  // The signature and the IHDR chunk's size, read before libpng allocates anything for them.
  uint8_t head[24];
  // The 24 bytes are the signature (8), the chunk length (4), the chunk name (4), the width (4)
  // and the height (4). With a shorter file or another first chunk, judgement is left to libpng
  // and to the second size check below.
  const size_t got = std::fread(head, 1, sizeof head, file.f);
  if (got < 8 || png_sig_cmp(head, 0, 8)) throw ToolError(::quoted(path) + " is not a PNG file");
  if (got == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0)
    check_picture_size(long(big_endian32(head + 16)), long(big_endian32(head + 20)), ::quoted(path));
  // Goes back to just after the signature, which matches the 8 bytes that png_set_sig_bytes later
  // declares as already read.
  if (std::fseek(file.f, 8, SEEK_SET) != 0) throw ToolError("cannot read " + ::quoted(path));

  // Declared before the reader so that it outlives the png struct, which keeps its address for the
  // error handler.
  PngFailure failure;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ToolError("out of memory reading " + ::quoted(path));
  }
  // Frees both structs on return and on every throw from here on.
  struct Reader {
    png_structp& png;
    png_infop& info;
    ~Reader() { png_destroy_read_struct(&png, &info, nullptr); }
  } reader{png, info};
  // Builds the error when called, so it carries the message that the latest failure left behind.
  const auto damaged = [&] {
    return ToolError(::quoted(path) + " is a damaged PNG file (" + ::quoted(failure.message) + ")");
  };
  // libpng's own limits: the same picture size, and ancillary chunks of bounded size and number.
  png_set_user_limits(png, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
  png_set_chunk_malloc_max(png, 4u << 20);
  png_set_chunk_cache_max(png, 128);

  png_uint_32 width = 0, height = 0;
  int color_type = 0, bit_depth = 0;
  if (!run_png(png, [&] {
        png_init_io(png, file.f);
        png_set_sig_bytes(png, 8);
        png_read_info(png, info);
        width = png_get_image_width(png, info);
        height = png_get_image_height(png, info);
        color_type = png_get_color_type(png, info);
        bit_depth = png_get_bit_depth(png, info);
      }))
    throw damaged();
  check_picture_size(long(width), long(height), ::quoted(path));
  PngImage result;
  result.width = int(width);
  result.height = int(height);
  result.paletted = color_type == PNG_COLOR_TYPE_PALETTE;
  size_t rowbytes = 0;
  png_colorp colours = nullptr;
  int count = 0;
  bool interlaced = false;
  // Palette indices of 1, 2 or 4 bits are unpacked to a byte each. Other formats are cut or
  // widened to 8 bits, and grey becomes RGB. A tRNS chunk can still add a fourth channel. All of
  // this must be requested before png_read_update_info, and the row size asked for after it: a
  // 4-bit picture 10 pixels wide goes from 5 to 10 bytes a row.
  if (!run_png(png, [&] {
        if (result.paletted) {
          if (bit_depth < 8) png_set_packing(png);
          png_get_PLTE(png, info, &colours, &count);
        } else {
          if (bit_depth == 16) png_set_strip_16(png);
          if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
          if (bit_depth < 8) png_set_expand(png);
          if (color_type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
          png_set_tRNS_to_alpha(png);
        }
        interlaced = png_set_interlace_handling(png) > 1;
        png_read_update_info(png, info);
        rowbytes = png_get_rowbytes(png, info);
      }))
    throw damaged();
  if (result.paletted) {
    // Only the size is set here; the pixels are appended row by row in keep_row.
    result.indexed.width = int(width);
    result.indexed.height = int(height);
    // The colours belong to the info struct, so they are copied out while the reader still holds
    // it. A 16-colour palette fills the first 48 bytes.
    for (int i = 0; i < count && i < 256; ++i) {
      result.indexed.palette[3 * i] = colours[i].red;
      result.indexed.palette[3 * i + 1] = colours[i].green;
      result.indexed.palette[3 * i + 2] = colours[i].blue;
    }
  }
  // A decoded row joins the picture: indices as they are, colours without their other channels.
  const size_t channels = rowbytes / width;
  // Rows must arrive from the top down, as each is appended. For RGB with added alpha, a width of
  // 10 has 40 bytes a row, so channels is 4 and the copy skips each fourth byte.
  const auto keep_row = [&](const uint8_t* row) {
    if (result.paletted) {
      result.indexed.pixels.insert(result.indexed.pixels.end(), row, row + width);
    } else {
      const size_t at = result.rgb.size();
      result.rgb.resize(at + size_t(width) * 3);
      for (png_uint_32 x = 0; x < width; ++x) std::memcpy(&result.rgb[at + 3 * size_t(x)], row + x * channels, 3);
    }
  };
  if (!interlaced) {
    // Row by row, so that the picture grows with the data actually there: a file that claims a
    // large picture and ends early fails before its full size is ever allocated.
    std::vector<uint8_t> row(rowbytes);
    for (png_uint_32 y = 0; y < height; ++y) {
      if (!run_png(png, [&] { png_read_row(png, row.data(), nullptr); })) throw damaged();
      keep_row(row.data());
    }
  } else {
    // The passes of an interlaced picture fill the whole of it.
    std::vector<uint8_t> pixels(rowbytes * height, 0);
    // The row pointers point into pixels, which must not be resized while libpng uses them.
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = &pixels[size_t(y) * rowbytes];
    if (!run_png(png, [&] { png_read_image(png, rows.data()); })) throw damaged();
    for (png_uint_32 y = 0; y < height; ++y) keep_row(rows[y]);
  }
  return result;
}

void write_png_indexed(const std::string& path, const IndexedImage& image) {
  write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, image.pixels.data(), size_t(image.width),
            &image.palette);
}

// rgb must hold width * height * 3 bytes without padding between rows.
void write_png_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  write_png(path, width, height, PNG_COLOR_TYPE_RGB, rgb.data(), size_t(width) * 3, nullptr);
}
