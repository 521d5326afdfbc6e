/*
 * Stretches a SCREEN_WIDTH by SCREEN_HEIGHT picture of 32-bit pixels to w by h, with optional
 * darkened lines. axis_taps finds the source pixel, or the two neighbours, that an output column
 * or row shows, and crt_row_levels gives the output rows their brightness. scale_picture combines
 * both: it widens a source row on first use, then copies, blends or dims widened rows into the
 * output.
 */
#include "display/scaling.h"

#include <algorithm>
#include <cstring>

#include "display/mode13h.h"

// With dst >= src an output pixel is at most one source pixel wide, so it touches at most two.
// From 2 to 3, pixel 1 covers 2..4 with the edge at 3 and gets {0, 128}, half of each neighbour.
std::vector<AxisTap> axis_taps(int src, int dst, Scaling scaling) {
  std::vector<AxisTap> taps(size_t(dst > 0 ? dst : 0));
  for (int o = 0; o < dst; ++o) {
    // Output pixel o covers [o*src, (o+1)*src) in units of 1/dst source pixel.
    const int64_t lo = int64_t(o) * src, hi = lo + src;
    if (scaling == Scaling::nearest || dst < src) {
      taps[size_t(o)] = {int((lo + hi) / 2 / dst), 256};
      continue;
    }
    const int a = int(lo / dst);
    const int64_t edge = int64_t(a + 1) * dst;
    // A weight below 256 makes scale_picture read source + 1 as well, so the last source pixel
    // must get 256.
    if (hi <= edge || a + 1 >= src) {
      taps[size_t(o)] = {a, 256};
    } else {
      taps[size_t(o)] = {a, int(((edge - lo) * 256 + src / 2) / src)};
    }
  }
  return taps;
}

// Rounds dst / src up, but never below 1: 320 to 800 gives 1119 / 320 = 3.
int sharp_whole_factor(int src, int dst) {
  const int f = (dst + src - 1) / src;
  return f < 1 ? 1 : f;
}

std::vector<int> crt_row_levels(int h) {
  std::vector<int> level(size_t(h > 0 ? h : 0), 256);
  if (h < CRT_MIN_HEIGHT) return level;
  constexpr int LINES = 2 * SCREEN_HEIGHT;
  for (int y = 0; y < h; ++y) {
    // Row y covers [y*LINES, (y+1)*LINES) in units of 1/h line; sum up the odd lines' share.
    const int64_t lo = int64_t(y) * LINES, hi = lo + LINES;
    int64_t dark = 0;
    // With h = 3 * SCREEN_HEIGHT, rows 0, 1 and 2 lie on dark lines by none, half and all of their
    // height, so row 2 gets CRT_DARK_LEVEL and row 1 about midway.
    for (int64_t line = lo / h; line * h < hi; ++line) {
      if (!(line & 1)) continue;
      const int64_t a = std::max(lo, line * h), b = std::min(hi, (line + 1) * h);
      if (b > a) dark += b - a;
    }
    level[size_t(y)] = int(256 - (dark * (256 - CRT_DARK_LEVEL) + LINES / 2) / LINES);
  }
  return level;
}

namespace {

inline uint32_t blend(uint32_t a, uint32_t b, int wa) {
  const uint32_t wb = uint32_t(256 - wa);
  // Red and blue share one multiplication: each has 8 free bits above it, and weights that add up
  // to 256 cannot carry into the next channel.
  const uint32_t rb = ((a & 0xFF00FFu) * uint32_t(wa) + (b & 0xFF00FFu) * wb) >> 8 & 0xFF00FFu;
  const uint32_t g = ((a & 0x00FF00u) * uint32_t(wa) + (b & 0x00FF00u) * wb) >> 8 & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

inline uint32_t dim(uint32_t c, int level) {
  const uint32_t l = uint32_t(level);
  return 0xFF000000u | (((c & 0xFF00FFu) * l >> 8) & 0xFF00FFu) | (((c & 0x00FF00u) * l >> 8) & 0x00FF00u);
}

}  // namespace

// pitch counts pixels, not bytes.
void scale_picture(const uint32_t* picture, int w, int h, Scaling scaling, bool crt, uint32_t* out, int pitch) {
  if (w <= 0 || h <= 0) return;
  const std::vector<AxisTap> columns = axis_taps(SCREEN_WIDTH, w, scaling);
  const std::vector<AxisTap> rows = axis_taps(SCREEN_HEIGHT, h, scaling);
  const std::vector<int> levels = crt ? crt_row_levels(h) : std::vector<int>(size_t(h), 256);
  // Each source row widened once; the output rows copy or blend two of them.
  std::vector<uint32_t> wide(size_t(w) * SCREEN_HEIGHT);
  std::vector<bool> done(SCREEN_HEIGHT, false);
  // wide is never resized, so the pointers to two widened rows stay valid together.
  const auto widen = [&](int r) -> const uint32_t* {
    uint32_t* dst = wide.data() + size_t(r) * w;
    if (!done[size_t(r)]) {
      const uint32_t* src = picture + r * SCREEN_WIDTH;
      for (int x = 0; x < w; ++x) {
        const AxisTap& t = columns[size_t(x)];
        dst[x] = t.weight == 256 ? src[t.source] : blend(src[t.source], src[t.source + 1], t.weight);
      }
      done[size_t(r)] = true;
    }
    return dst;
  };
  for (int y = 0; y < h; ++y) {
    uint32_t* o = out + size_t(y) * pitch;
    const AxisTap& t = rows[size_t(y)];
    const uint32_t* a = widen(t.source);
    const int level = levels[size_t(y)];
    if (t.weight == 256) {
      if (level == 256) {
        std::memcpy(o, a, size_t(w) * 4);
      } else {
        for (int x = 0; x < w; ++x) o[x] = dim(a[x], level);
      }
    } else {
      const uint32_t* b = widen(t.source + 1);
      for (int x = 0; x < w; ++x) o[x] = dim(blend(a[x], b[x], t.weight), level);
    }
  }
}

// An unknown name leaves scaling as it was.
bool parse_scaling(const std::string& name, Scaling& scaling) {
  if (name == "sharp") scaling = Scaling::sharp;
  else if (name == "nearest") scaling = Scaling::nearest;
  else return false;
  return true;
}
