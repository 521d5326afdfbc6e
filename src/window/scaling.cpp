#include "window/scaling.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/mode13h.h"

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
    if (hi <= edge || a + 1 >= src) {
      taps[size_t(o)] = {a, 256};
    } else {
      taps[size_t(o)] = {a, int(((edge - lo) * 256 + src / 2) / src)};
    }
  }
  return taps;
}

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
  const uint32_t rb = ((a & 0xFF00FFu) * uint32_t(wa) + (b & 0xFF00FFu) * wb) >> 8 & 0xFF00FFu;
  const uint32_t g = ((a & 0x00FF00u) * uint32_t(wa) + (b & 0x00FF00u) * wb) >> 8 & 0x00FF00u;
  return 0xFF000000u | rb | g;
}

// Whole rows, byte by byte (the compiler vectorises these): a blend of two rows, and a row
// dimmed to a level; the alpha byte is left as the blend or the dimming makes it. Every product
// and sum fits 16 bits (255 * 256 at most), so the sums are taken in 16 bits, which keeps the
// vectors at 16-bit lanes.
void blend_row(const uint32_t* a, const uint32_t* b, int weight, int level, uint32_t* out, int w) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  const auto* pb = reinterpret_cast<const uint8_t*>(b);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint16_t wa = uint16_t(weight), wb = uint16_t(256 - weight), l = uint16_t(level);
  for (int i = 0; i < 4 * w; ++i) {
    const uint16_t v = uint16_t(uint16_t(uint16_t(pa[i] * wa) + uint16_t(pb[i] * wb)) >> 8);
    po[i] = uint8_t(uint16_t(v * l) >> 8);
  }
}

void dim_row(const uint32_t* a, int level, uint32_t* out, int w) {
  const auto* pa = reinterpret_cast<const uint8_t*>(a);
  auto* po = reinterpret_cast<uint8_t*>(out);
  const uint16_t l = uint16_t(level);
  for (int i = 0; i < 4 * w; ++i) po[i] = uint8_t(uint16_t(pa[i] * l) >> 8);
}

// Each pixel of a row repeated K times (K known to the compiler, so the loop is unrolled).
template <int K>
void repeat_row(const uint32_t* src, uint32_t* out) {
  for (int x = 0; x < SCREEN_WIDTH; ++x)
    for (int k = 0; k < K; ++k) out[K * x + k] = src[x];
}

// Whether rows of out can be streamed: repeated pixels written with 16-byte stores that bypass
// the cache. The window's surface is read by the display server, not by us, so its lines are
// not fetched first only to be overwritten whole. Every row 16-byte aligned, factor 2 to 4.
bool can_stream(int fx, const uint32_t* out, int pitch) {
#if defined(__SSE2__)
  return fx >= 2 && fx <= 4 && (reinterpret_cast<uintptr_t>(out) & 15) == 0 && pitch % 4 == 0;
#else
  (void)fx, (void)out, (void)pitch;
  return false;
#endif
}

#if defined(__SSE2__)
// Four pixels at a time to fx 16-byte stores.
void repeat_streaming(const uint32_t* src, int fx, uint32_t* out) {
  auto* o = reinterpret_cast<__m128i*>(out);
  for (int x = 0; x < SCREEN_WIDTH; x += 4, o += fx) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    if (fx == 2) {
      _mm_stream_si128(o, _mm_unpacklo_epi32(v, v));
      _mm_stream_si128(o + 1, _mm_unpackhi_epi32(v, v));
    } else if (fx == 3) {
      _mm_stream_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
      _mm_stream_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
      _mm_stream_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
    } else {
      _mm_stream_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
      _mm_stream_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
      _mm_stream_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
      _mm_stream_si128(o + 3, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
  }
}
#endif

// A row of the picture with each pixel repeated fx times (streamed: can_stream holds).
void repeat_into(const uint32_t* src, int fx, uint32_t* out, bool stream) {
#if defined(__SSE2__)
  if (stream) {
    repeat_streaming(src, fx, out);
    return;
  }
#else
  (void)stream;
#endif
  switch (fx) {
    case 1: std::memcpy(out, src, size_t(SCREEN_WIDTH) * 4); break;
    case 2: repeat_row<2>(src, out); break;
    case 3: repeat_row<3>(src, out); break;
    case 4: repeat_row<4>(src, out); break;
    default:
      for (int x = 0; x < SCREEN_WIDTH; ++x) std::fill_n(out + size_t(x) * size_t(fx), fx, src[x]);
  }
}

// The output rows to draw: those made from a changed source row (all when changed is null),
// kept in written as spans.
struct RowFilter {
  const uint8_t* changed;
  std::vector<RowSpan>* written;
  bool wanted(const AxisTap& t) const {
    return !changed || changed[t.source] || (t.weight != 256 && changed[t.source + 1]);
  }
  void note(int y) const {
    if (!written) return;
    if (!written->empty() && written->back().first + written->back().count == y) ++written->back().count;
    else written->push_back({y, 1});
  }
};

// Whole factor fx across, any rows: blending and dimming work byte by byte, so they are done
// on the 320 source pixels and the result repeated, which gives the same bytes as repeating
// first. An output row like the one above it is a copy of it (the filter keeps or skips both):
// streamed, made again from the same source line, else copied from the row above.
void scale_whole_columns(const uint32_t* picture, int fx, const std::vector<AxisTap>& rows,
                         const std::vector<int>& levels, uint32_t* out, int pitch, const RowFilter& filter) {
  const size_t row_bytes = size_t(SCREEN_WIDTH) * size_t(fx) * 4;
  const bool stream = can_stream(fx, out, pitch);
  uint32_t line[SCREEN_WIDTH];
  const uint32_t* made = nullptr;   // the source line of the row above
  for (size_t y = 0; y < rows.size(); ++y) {
    const AxisTap& t = rows[y];
    if (!filter.wanted(t)) continue;
    filter.note(int(y));
    uint32_t* o = out + y * size_t(pitch);
    const int level = levels[y];
    if (made && y > 0 && t.source == rows[y - 1].source && t.weight == rows[y - 1].weight && level == levels[y - 1]) {
      if (stream) repeat_into(made, fx, o, true);
      else std::memcpy(o, o - pitch, row_bytes);
      continue;
    }
    const uint32_t* a = picture + t.source * SCREEN_WIDTH;
    if (t.weight != 256) {
      blend_row(a, a + SCREEN_WIDTH, t.weight, level, line, SCREEN_WIDTH);
      a = line;
    } else if (level != 256) {
      dim_row(a, level, line, SCREEN_WIDTH);
      a = line;
    }
    repeat_into(a, fx, o, stream);
    made = a;
  }
#if defined(__SSE2__)
  if (stream) _mm_sfence();   // the streamed rows are seen by whoever reads the surface next
#endif
}

}  // namespace

void scale_picture(const uint32_t* picture, int w, int h, Scaling scaling, bool crt, uint32_t* out, int pitch,
                   const uint8_t* rows_changed, std::vector<RowSpan>* written) {
  if (written) written->clear();
  if (w <= 0 || h <= 0) return;
  const RowFilter filter{rows_changed, written};
  // The taps and levels depend only on the size and the options: kept from the last call.
  static std::vector<AxisTap> columns, rows;
  static std::vector<int> levels;
  static int cached_w = -1, cached_h = -1;
  static Scaling cached_scaling = Scaling::sharp;
  static bool cached_crt = false;
  static std::vector<uint32_t> wide;
  static std::vector<int> widened;
  // The columns as runs: a source pixel repeated, then (at most) one blended pixel.
  struct Run {
    int source, count, blend;   // blend: the weight of source in the pixel after, 0 for none
  };
  static std::vector<Run> runs;
  // A whole factor across (0 for none): each source pixel is repeated factor_x times straight
  // into the output rows.
  static int factor_x = 0;
  if (w != cached_w || h != cached_h || scaling != cached_scaling || crt != cached_crt) {
    columns = axis_taps(SCREEN_WIDTH, w, scaling);
    rows = axis_taps(SCREEN_HEIGHT, h, scaling);
    levels = crt ? crt_row_levels(h) : std::vector<int>(size_t(h), 256);
    wide.assign(size_t(w) * SCREEN_HEIGHT, 0);
    widened.assign(SCREEN_HEIGHT, -1);
    runs.clear();
    for (const AxisTap& t : columns) {
      if (t.weight == 256) {
        if (runs.empty() || runs.back().source != t.source || runs.back().blend) runs.push_back({t.source, 0, 0});
        ++runs.back().count;
      } else {
        if (runs.empty() || runs.back().source != t.source || runs.back().blend) runs.push_back({t.source, 0, 0});
        runs.back().blend = t.weight;
      }
    }
    const auto whole = [](const std::vector<AxisTap>& taps, int src, int dst) {
      if (dst % src != 0) return 0;
      for (int o = 0; o < dst; ++o)
        if (taps[size_t(o)].weight != 256 || taps[size_t(o)].source != o / (dst / src)) return 0;
      return dst / src;
    };
    factor_x = whole(columns, SCREEN_WIDTH, w);
    cached_w = w;
    cached_h = h;
    cached_scaling = scaling;
    cached_crt = crt;
  }
  if (factor_x) {
    scale_whole_columns(picture, factor_x, rows, levels, out, pitch, filter);
    return;
  }
  // Each source row widened once a call; the output rows copy or blend two of them.
  static int call = 0;
  ++call;
  const auto widen = [&](int r) -> const uint32_t* {
    uint32_t* dst = wide.data() + size_t(r) * w;
    if (widened[size_t(r)] != call) {
      const uint32_t* src = picture + r * SCREEN_WIDTH;
      uint32_t* d = dst;
      for (const Run& run : runs) {
        const uint32_t c = src[run.source];
        const int count = run.count;
        for (int i = 0; i < count; ++i) d[i] = c;
        d += count;
        if (run.blend) *d++ = blend(c, src[run.source + 1], run.blend);
      }
      widened[size_t(r)] = call;
    }
    return dst;
  };
  for (int y = 0; y < h; ++y) {
    uint32_t* o = out + size_t(y) * pitch;
    const AxisTap& t = rows[size_t(y)];
    if (!filter.wanted(t)) continue;
    filter.note(y);
    const uint32_t* a = widen(t.source);
    const int level = levels[size_t(y)];
    if (t.weight == 256) {
      if (level == 256) std::memcpy(o, a, size_t(w) * 4);
      else dim_row(a, level, o, w);
    } else {
      blend_row(a, widen(t.source + 1), t.weight, level, o, w);
    }
  }
}

bool parse_scaling(const std::string& name, Scaling& scaling) {
  if (name == "sharp") scaling = Scaling::sharp;
  else if (name == "nearest") scaling = Scaling::nearest;
  else return false;
  return true;
}
