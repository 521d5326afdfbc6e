// The application icon: the lit block of flats from the built-in picture f1.pcx, as PNGs at
// 48, 128 and 256 pixels and as an SVG of the same picture in coloured squares.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "content/content.h"
#include "base/quoted.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/png_file.h"

namespace {

constexpr int crop_x = 92, crop_y = 30, crop_size = 128;

// The square around the building, as 8-bit RGB.
std::vector<uint8_t> icon_source() {
  for (const NamedPicture& p : make_pictures()) {
    if (p.name != "f1.pcx") continue;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(crop_size) * crop_size * 3);
    for (int y = 0; y < crop_size; ++y)
      for (int x = 0; x < crop_size; ++x) {
        const uint8_t index = p.image.at(crop_x + x, crop_y + y);
        rgb.insert(rgb.end(), p.image.palette.begin() + 3 * index, p.image.palette.begin() + 3 * index + 3);
      }
    return rgb;
  }
  throw ToolError("the built-in content has no f1.pcx");
}

// Resampled to size x size: each output pixel the area-weighted mean of the source pixels it
// covers (an exact copy at 128, doubled pixels at 256).
std::vector<uint8_t> resample(const std::vector<uint8_t>& src, int size) {
  std::vector<uint8_t> out(size_t(size) * size * 3);
  const double step = double(crop_size) / size;
  for (int oy = 0; oy < size; ++oy)
    for (int ox = 0; ox < size; ++ox) {
      double sum[3] = {0, 0, 0}, weight = 0;
      const double x0 = ox * step, x1 = x0 + step, y0 = oy * step, y1 = y0 + step;
      for (int sy = int(y0); sy < y1 && sy < crop_size; ++sy)
        for (int sx = int(x0); sx < x1 && sx < crop_size; ++sx) {
          const double w = (std::min(x1, sx + 1.0) - std::max(x0, double(sx))) *
                           (std::min(y1, sy + 1.0) - std::max(y0, double(sy)));
          for (int c = 0; c < 3; ++c) sum[c] += w * src[(size_t(sy) * crop_size + sx) * 3 + c];
          weight += w;
        }
      for (int c = 0; c < 3; ++c) out[(size_t(oy) * size + ox) * 3 + c] = uint8_t(sum[c] / weight + 0.5);
    }
  return out;
}

// One rectangle per run of equal colour in a row of the 64x64 version.
std::string icon_svg(const std::vector<uint8_t>& src) {
  constexpr int n = 64;
  const std::vector<uint8_t> px = resample(src, n);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 64 64\" "
                    "shape-rendering=\"crispEdges\">\n";
  char line[128];
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n;) {
      const uint8_t* c = &px[(size_t(y) * n + x) * 3];
      int run = 1;
      while (x + run < n && std::equal(c, c + 3, &px[(size_t(y) * n + x + run) * 3])) ++run;
      std::snprintf(line, sizeof line, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"1\" fill=\"#%02x%02x%02x\"/>\n", x,
                    y, run, c[0], c[1], c[2]);
      svg += line;
      x += run;
    }
  return svg + "</svg>\n";
}

}  // namespace

void command_icon(const std::string& dir) {
  // Made when missing, as assets, extract and random make theirs.
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!std::filesystem::is_directory(dir, error)) throw ToolError("cannot create the folder " + ::quoted(dir));
  const std::vector<uint8_t> src = icon_source();
  for (int size : {48, 128, 256})
    write_png_rgb(dir + "/retrace-" + std::to_string(size) + ".png", size, size, resample(src, size));
  std::ofstream svg(dir + "/retrace.svg", std::ios::binary | std::ios::trunc);
  svg << icon_svg(src);
  if (!svg.flush()) throw ToolError("cannot write " + ::quoted(dir + "/retrace.svg"));
}
