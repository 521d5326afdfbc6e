#include "tool/pcx_file.h"

#include "builder/archive_builder.h"
#include "data/pcx_format.h"
#include "tool/error.h"

namespace {

void put16(std::vector<uint8_t>& out, size_t at, unsigned v) {
  out[at] = uint8_t(v & 0xff);
  out[at + 1] = uint8_t(v >> 8);
}

unsigned get16(const std::vector<uint8_t>& in, size_t at) { return in[at] | (in[at + 1] << 8); }

}  // namespace

std::vector<uint8_t> encode_pcx(const IndexedImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535)
    throw ToolError("a PCX picture needs a width and height of 1 to 65535");
  // Runs never cross a scan line, so every line decodes on its own.
  std::vector<uint8_t> runs;
  for (int y = 0; y < image.height; ++y)
    archive_builder::rle(&image.pixels[size_t(y) * image.width], size_t(image.width), runs);
  std::vector<uint8_t> out =
      archive_builder::pcx(runs, std::vector<uint8_t>(image.palette.begin(), image.palette.end()));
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
  if (data.size() < PCX_HEADER_BYTES + trailer) throw ToolError("not a 256-colour PCX picture: too short");
  if (data[0] != 10) throw ToolError("not a PCX picture");
  if (data[3] != 8 || data[65] != 1) throw ToolError("not a 256-colour PCX picture (8 bits, 1 plane)");
  if (width <= 0 || height <= 0) {
    width = int(get16(data, 8)) - int(get16(data, 4)) + 1;
    height = int(get16(data, 10)) - int(get16(data, 6)) + 1;
    if (width <= 0 || height <= 0) throw ToolError("damaged PCX header: bad picture size");
  }
  IndexedImage image(width, height);
  const size_t size = image.pixels.size();
  const size_t end = data.size() - trailer;   // pixel data may not run into the palette
  size_t p = PCX_HEADER_BYTES;
  const PcxRuns runs = decode_pcx_runs([&]() -> int { return p < end ? data[p++] : -1; },
                                       image.pixels.data(), int64_t(size));
  if (runs.stop == PcxStop::data_ended)
    throw ToolError("damaged PCX picture: pixel data end after " + std::to_string(runs.written) + " of " +
                    std::to_string(size) + " pixels");
  if (runs.stop == PcxStop::run_without_value) throw ToolError("damaged PCX picture: a run has no value");
  std::copy(data.end() - PCX_PALETTE_BYTES, data.end(), image.palette.begin());
  return image;
}
