/*
 * Turns indexed pictures into PCX bytes and back, and checks that a PCX entry decodes to as many
 * pixels as its name calls for. Encoding packs the rows into one run stream, has the archive
 * builder add header and palette, then patches the size fields. Decoding and checking share one
 * scheme: the palette is located from the end of the data, and the run decoder gets the bytes
 * between header and palette. Failures are thrown as ToolError.
 */
#include "tool/pcx_file.h"

#include <algorithm>
#include <string>

#include "builder/archive_builder.h"
#include "data/pcx_format.h"
#include "base/quoted.h"
#include "tool/error.h"

namespace {

// Stores the low byte first, as PCX headers do: 319 becomes 0x3f, 0x01. The two bytes must already
// exist, since nothing is appended.
void put16(std::vector<uint8_t>& out, size_t at, unsigned v) {
  out[at] = uint8_t(v & 0xff);
  out[at + 1] = uint8_t(v >> 8);
}

// Reads without a bounds check, so callers compare the data size with the header size first.
unsigned get16(const std::vector<uint8_t>& in, size_t at) { return in[at] | (in[at + 1] << 8); }

}  // namespace

std::vector<uint8_t> encode_pcx(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535)
    throw ToolError("a PCX picture needs a width and height of 1 to 65535");
  // Runs never cross a scan line, so every line decodes on its own.
  std::vector<uint8_t> runs;
  // Each call appends to the same vector, which ends up holding the whole picture's runs in row
  // order.
  for (int y = 0; y < image.height; ++y)
    archive_builder::rle(&image.pixels[size_t(y) * image.width], size_t(image.width), runs);
  std::vector<uint8_t> out =
      archive_builder::pcx(runs, std::vector<uint8_t>(image.palette.begin(), image.palette.end()));
  // The header stores the last column and row, not the size: a width of 320 is written as 319, and
  // decode_pcx adds the 1 back.
  put16(out, 8, unsigned(image.width - 1));
  put16(out, 10, unsigned(image.height - 1));
  put16(out, 12, 72);
  put16(out, 14, 72);
  out[65] = 1;                             // planes
  put16(out, 66, unsigned(image.width));   // bytes per line
  put16(out, 68, 1);                       // colour palette
  return out;
}

IndexedImage decode_pcx(const std::vector<uint8_t>& data, int width, int height) {
  const size_t trailer = PCX_PALETTE_MARKER_BYTES + PCX_PALETTE_BYTES;
  // This comes before any indexing: it keeps the header reads below in bounds and the subtraction
  // of the trailer from wrapping round.
  if (data.size() < PCX_HEADER_BYTES + trailer) throw ToolError("not a 256-colour PCX picture: too short");
  if (data[0] != 10) throw ToolError("not a PCX picture");
  if (data[3] != 8 || data[65] != 1) throw ToolError("not a 256-colour PCX picture (8 bits, 1 plane)");
  // If either argument is missing, both sizes come from the header. Edges 0 and 319 give 319 - 0 +
  // 1 = 320. The sums are signed, so reversed edges such as 10 and 5 give -4 and are refused.
  if (width <= 0 || height <= 0) {
    width = int(get16(data, 8)) - int(get16(data, 4)) + 1;
    height = int(get16(data, 10)) - int(get16(data, 6)) + 1;
    if (width <= 0 || height <= 0) throw ToolError("damaged PCX header: bad picture size");
  }
  check_picture_size(width, height, "the PCX picture");
  IndexedImage image(width, height);
  const size_t size = image.pixels.size();
  const size_t end = data.size() - trailer;   // pixel data may not run into the palette
  size_t p = PCX_HEADER_BYTES;
  // The source hands out bytes as 0 to 255, so -1 can stand for the end without clashing with a
  // pixel value.
  const PcxRuns runs = decode_pcx_runs([&]() -> int { return p < end ? data[p++] : -1; },
                                       image.pixels.data(), int64_t(size));
  if (runs.stop == PcxStop::data_ended)
    throw ToolError("damaged PCX picture: pixel data end after " + std::to_string(runs.written) + " of " +
                    std::to_string(size) + " pixels");
  if (runs.stop == PcxStop::run_without_value) throw ToolError("damaged PCX picture: a run has no value");
  std::copy(data.end() - PCX_PALETTE_BYTES, data.end(), image.palette.begin());
  return image;
}

// The comparison is exact and case-sensitive. A result of 0 makes check_pcx_entry fall back to the
// header's size.
int pcx_pixels_for_name(const std::string& name) {
  static const char* const full_screen[] = {
      "vastela.pcx", "long_way.pcx", "2nd.pcx",    "no_entry.pcx", "minne.pcx",  "neljas.pcx", "sanotaan.pcx",
      "6th.pcx",     "one_step.pcx", "kirune.pcx", "dolpha.pcx",   "brenta.pcx", "sakom.pcx",  "greets.pcx",
      "vasttitl.pcx", "varko.pcx",   "ostava.pcx", "ostava2.pcx",  "4acidr.pcx", "f1.pcx",     "tausta.pcx",
      "zoom_1.pcx",  "zoom_2.pcx",   "zoom_3.pcx"};
  if (name == "title.pcx") return 320 * 81;
  if (name == "kerrokst.pcx") return 30 * 200;
  if (name == "texture.pcx" || name == "texture1.pcx") return 256 * 256;
  for (const char* n : full_screen)
    if (name == n) return 320 * 200;
  return 0;
}

void check_pcx_entry(const std::string& name, const std::vector<uint8_t>& data) {
  static const uint8_t png_signature[] = {0x89, 'P', 'N', 'G'};
  if (data.size() >= 4 && std::equal(png_signature, png_signature + 4, data.begin()))
    throw ToolError(::quoted(name) + " is a PNG picture, not a PCX one (convert it with retrace-tool png2pcx)");
  const size_t trailer = PCX_PALETTE_MARKER_BYTES + PCX_PALETTE_BYTES;
  if (data.size() < PCX_HEADER_BYTES + trailer || data[0] != 10 || data[3] != 8)
    throw ToolError(::quoted(name) + " is not a 256-colour PCX picture");
  // A known name decides the count whatever the header says; title.pcx needs 320 * 81 = 25920
  // pixels even if its header claims another size.
  int64_t pixels = pcx_pixels_for_name(name);
  if (pixels == 0) {
    const long width = long(get16(data, 8)) - long(get16(data, 4)) + 1, height = long(get16(data, 10)) - long(get16(data, 6)) + 1;
    if (width <= 0 || height <= 0) throw ToolError(::quoted(name) + ": damaged PCX header: bad picture size");
    check_picture_size(width, height, ::quoted(name));
    pixels = int64_t(width) * height;
  }
  // The decoded pixels are thrown away; the buffer exists so that the real run decoder can show
  // whether the data reach the required count.
  std::vector<uint8_t> image(size_t(pixels), 0);
  const size_t end = data.size() - trailer;
  size_t p = PCX_HEADER_BYTES;
  const PcxRuns runs = decode_pcx_runs([&]() -> int { return p < end ? data[p++] : -1; }, image.data(), pixels);
  if (runs.stop != PcxStop::complete)
    throw ToolError(::quoted(name) + ": its pixel data end after " + std::to_string(runs.written) + " of the " +
                    std::to_string(pixels) + " pixels the program reads");
}
