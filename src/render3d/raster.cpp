// Affine-textured triangle rasteriser: per-row edge tables filled by scan_edge, spans by fill_span.
// With several threads, draw_faces splits the rows into bands: each band draws every triangle
// in list order but only on its own rows, and each row's edge table entries are written only by
// its band, so every row sees exactly the writes and reads it sees in one pass.
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render3d/raster_bands.h"
#include "render3d/render.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"

namespace {

constexpr int32_t NO_CROSSING = 4095;
constexpr int32_t FRAME_WIDTH = 320;

inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// 32-bit truncating division with the trapping cases made defined: INT32_MIN / -1 wraps, and a
// zero divisor (only reachable through wrapped span widths) gives 0.
inline int32_t div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap32(-int64_t{a});
  return a / b;
}

// The edge tables of one row, both crossings side by side, so that the slot a crossing goes to
// is an index rather than a branch. The rasteriser works on such a copy of the object's six
// tables (on a band's rows only, with several threads, so that neighbouring bands never write
// the same cache line) and copies it back when done.
struct EdgeRow {
  int32_t x[2], u[2], v[2];
};

void load_rows(const Object3D& object, EdgeRow* rows, int32_t lo, int32_t hi) {
  for (int32_t r = lo; r < hi; ++r) {
    rows[r] = {{object.edge_first_x[r], object.edge_second_x[r]},
               {object.edge_first_u[r], object.edge_second_u[r]},
               {object.edge_first_v[r], object.edge_second_v[r]}};
  }
}

void store_rows(Object3D& object, const EdgeRow* rows, int32_t lo, int32_t hi) {
  for (int32_t r = lo; r < hi; ++r) {
    object.edge_first_x[r] = rows[r].x[0];
    object.edge_second_x[r] = rows[r].x[1];
    object.edge_first_u[r] = rows[r].u[0];
    object.edge_second_u[r] = rows[r].u[1];
    object.edge_first_v[r] = rows[r].v[0];
    object.edge_second_v[r] = rows[r].v[1];
  }
}

// scan_edge restricted to rows lo .. hi-1 (within 1 .. 199).
inline void scan_edge_rows(EdgeRow* rows, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua,
                           int32_t va, int32_t ub, int32_t vb, int32_t lo, int32_t hi) {
  if (ya == yb) return;
  if (ya > yb) {
    std::swap(xa, xb);
    std::swap(ya, yb);
    std::swap(ua, ub);
    std::swap(va, vb);
  }
  const int32_t dy = wrap32(int64_t{yb} - ya);
  // 16.16 x and 8.8 u, v accumulators; all arithmetic wraps in 32 bits.
  uint32_t x = uint32_t(xa) << 16;
  uint32_t u = uint32_t(ua) << 8;
  uint32_t v = uint32_t(va) << 8;
  const uint32_t x_step = uint32_t(div32(wrap32((int64_t{xb} - xa) * 65536), dy));
  const uint32_t u_step = uint32_t(div32(wrap32((int64_t{ub} - ua) * 256), dy));
  const uint32_t v_step = uint32_t(div32(wrap32((int64_t{vb} - va) * 256), dy));
  // Only rows 1 .. 199 are recorded, but the accumulators step on every row from ya: jump over
  // the rows above row 1 at once (k steps wrap exactly like k single additions).
  const int64_t first = std::max<int64_t>(ya, lo);
  const int64_t end = std::min<int64_t>(yb, hi);
  if (first >= end) return;
  const uint32_t skipped = static_cast<uint32_t>(first - ya);
  x += skipped * x_step;
  u += skipped * u_step;
  v += skipped * v_step;
  for (int64_t y = first; y < end; ++y) {
    const int32_t X = static_cast<int32_t>(x) >> 16;  // arithmetic shifts round toward -inf
    const int32_t U = static_cast<int32_t>(u) >> 8;
    const int32_t V = static_cast<int32_t>(v) >> 8;
    // The first crossing of the row goes to slot 0, any later one to slot 1.
    EdgeRow& row = rows[y];
    const int slot = row.x[0] != NO_CROSSING;
    row.x[slot] = X;
    row.u[slot] = U;
    row.v[slot] = V;
    x += x_step;
    u += u_step;
    v += v_step;
  }
}

}  // namespace

void scan_edge(Object3D& object, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua,
               int32_t va, int32_t ub, int32_t vb) {
  EdgeRow rows[EDGE_ROWS];
  load_rows(object, rows, 1, EDGE_ROWS);
  scan_edge_rows(rows, xa, ya, xb, yb, ua, va, ub, vb, 1, EDGE_ROWS);
  store_rows(object, rows, 1, EDGE_ROWS);
}

void fill_span(Object3D& object, int32_t xa, int32_t xb, int32_t row, int32_t ua, int32_t va,
               int32_t ub, int32_t vb) {
  if (xa == xb) return;
  if (row < 0 || row >= EDGE_ROWS) return;  // never outside the render target
  // Left end first; selects rather than a branch, as the order is a coin toss per row.
  const bool flip = xa > xb;
  const int32_t x0 = flip ? xb : xa, x1 = flip ? xa : xb;
  const int32_t u0 = flip ? ub : ua, u1 = flip ? ua : ub;
  const int32_t v0 = flip ? vb : va, v1 = flip ? va : vb;
  xa = x0, xb = x1, ua = u0, ub = u1, va = v0, vb = v1;
  // The steps come from the full span, before clipping.
  const int32_t n = wrap32(int64_t{xb} - xa + 1);
  uint32_t u = uint32_t(ua) << 8;
  uint32_t v = uint32_t(va) << 8;
  const uint32_t u_step = uint32_t(div32(wrap32((int64_t{ub} - ua + 1) * 256), n));
  const uint32_t v_step = uint32_t(div32(wrap32((int64_t{vb} - va + 1) * 256), n));
  if (xb > 318) {
    if (xa > 318) return;
    xb = FRAME_WIDTH - 1;
  }
  if (xa < 0) {
    if (xb < 0) return;
    const uint32_t skipped = uint32_t(0) - uint32_t(xa);
    u += skipped * u_step;
    v += skipped * v_step;
    xa = 0;
  }
  uint8_t* out = object.render_target + row * FRAME_WIDTH + xa;
  if (span_loop == span_portable) {
    span_portable_inline(out, object.texture, u, v, u_step, v_step, xb - xa + 1, FRAME_WIDTH - xa);
  } else {
    span_loop(out, object.texture, u, v, u_step, v_step, xb - xa + 1, FRAME_WIDTH - xa);
  }
}

namespace {

inline void draw_triangle_rows(Object3D& object, EdgeRow* rows, const BandTriangle& t, int32_t lo,
                               int32_t hi) {
  // Only the x tables are reset (the u, v tables keep earlier values), and only on the rows the
  // edges can record: rows outside the triangle are neither written nor read for it.
  const int32_t top = std::max(t.top, lo);
  const int32_t bottom = std::min(t.bottom, hi);
  if (top >= bottom) return;
  for (int32_t r = top; r < bottom; ++r) rows[r].x[0] = rows[r].x[1] = NO_CROSSING;
  scan_edge_rows(rows, t.x[0], t.y[0], t.x[1], t.y[1], t.uv[0], t.uv[1], t.uv[2], t.uv[3], top, bottom);
  scan_edge_rows(rows, t.x[1], t.y[1], t.x[2], t.y[2], t.uv[2], t.uv[3], t.uv[4], t.uv[5], top, bottom);
  scan_edge_rows(rows, t.x[2], t.y[2], t.x[0], t.y[0], t.uv[4], t.uv[5], t.uv[0], t.uv[1], top, bottom);
  for (int32_t r = top; r < bottom; ++r) {
    const EdgeRow& e = rows[r];
    fill_span(object, e.x[0], e.x[1], r, e.u[0], e.v[0], e.u[1], e.v[1]);
  }
}

inline BandTriangle band_triangle(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc,
                                  int32_t ua, int32_t va, int32_t ub, int32_t vb, int32_t uc, int32_t vc) {
  BandTriangle t{{xa, xb, xc}, {ya, yb, yc}, {ua, va, ub, vb, uc, vc}, 0, 0};
  t.top = std::max(std::min({ya, yb, yc}), 1);
  t.bottom = std::min(std::max({ya, yb, yc}), EDGE_ROWS);
  return t;
}

}  // namespace

void draw_textured_triangle(Object3D& object, int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                            int32_t xc, int32_t yc, int32_t ua, int32_t va, int32_t ub, int32_t vb,
                            int32_t uc, int32_t vc) {
  const BandTriangle t = band_triangle(xa, ya, xb, yb, xc, yc, ua, va, ub, vb, uc, vc);
  if (t.top >= t.bottom) return;
  EdgeRow rows[EDGE_ROWS];
  load_rows(object, rows, t.top, t.bottom);
  draw_triangle_rows(object, rows, t, 1, EDGE_ROWS);
  store_rows(object, rows, t.top, t.bottom);
}

namespace {

BandTriangle band_triangles[MAX_FACES];

// The list is written here and read by the other cores: streaming stores leave it out of this
// core's cache, so writing it does not first fetch every line back from where it was read.
inline void store_streaming(BandTriangle& to, const BandTriangle& from) {
#if defined(__SSE2__)
  const int* f = reinterpret_cast<const int*>(&from);
  int* t = reinterpret_cast<int*>(&to);
  for (size_t k = 0; k < sizeof(BandTriangle) / sizeof(int); ++k) _mm_stream_si32(t + k, f[k]);
#else
  to = from;
#endif
}

inline void streaming_done() {
#if defined(__SSE2__)
  _mm_sfence();  // before the hand-off publishes the list
#endif
}

void draw_band_triangles(Object3D& object, EdgeRow* rows, int32_t count, int32_t lo, int32_t hi) {
  for (int32_t q = 0; q < count; ++q) {
    const BandTriangle& t = band_triangles[q];
    if (t.bottom <= lo || t.top >= hi) continue;
    draw_triangle_rows(object, rows, t, lo, hi);
  }
}

// One band: its rows of the object's tables are copied in, used and copied back, so every row
// carries the same values from triangle to triangle and frame to frame as in one pass.
void draw_band(Object3D& object, int32_t count, int32_t lo, int32_t hi) {
  EdgeRow rows[EDGE_ROWS];
  load_rows(object, rows, lo, hi);
  draw_band_triangles(object, rows, count, lo, hi);
  store_rows(object, rows, lo, hi);
}

}  // namespace

void draw_faces(Object3D& object) {
  if (object.draw_enabled != 1) return;
  // Farthest (largest key, last in the list) first; nearer faces overwrite it. Triangles with a
  // corner behind the viewer get an empty row range.
  const int32_t n = object.draw_count;
  const int threads = pool_threads();
  if (threads == 1 || n < MIN_BAND_TRIANGLES) {
    EdgeRow rows[EDGE_ROWS];
    load_rows(object, rows, 1, EDGE_ROWS);
    for (int32_t p = n - 1; p >= 0; --p) {
      const Face3D& face = object.faces[object.draw_list[p]];
      const Vertex3D& a = object.vertices[face.vertex_index[0]];
      const Vertex3D& b = object.vertices[face.vertex_index[1]];
      const Vertex3D& c = object.vertices[face.vertex_index[2]];
      if (a.in_front != 1 || b.in_front != 1 || c.in_front != 1) continue;
      const uint8_t* t = face.tex_uv;
      draw_triangle_rows(object, rows,
                         band_triangle(a.screen_x, a.screen_y, b.screen_x, b.screen_y, c.screen_x, c.screen_y, t[0],
                                       t[1], t[2], t[3], t[4], t[5]),
                         1, EDGE_ROWS);
    }
    store_rows(object, rows, 1, EDGE_ROWS);
    return;
  }
  for (int32_t q = 0; q < n; ++q) {
    const Face3D& face = object.faces[object.draw_list[n - 1 - q]];
    const Vertex3D& a = object.vertices[face.vertex_index[0]];
    const Vertex3D& b = object.vertices[face.vertex_index[1]];
    const Vertex3D& c = object.vertices[face.vertex_index[2]];
    const uint8_t* t = face.tex_uv;
    BandTriangle triangle = band_triangle(a.screen_x, a.screen_y, b.screen_x, b.screen_y, c.screen_x,
                                          c.screen_y, t[0], t[1], t[2], t[3], t[4], t[5]);
    if (a.in_front != 1 || b.in_front != 1 || c.in_front != 1) triangle.bottom = 0;
    store_streaming(band_triangles[q], triangle);
  }
  streaming_done();
  RowBands bands;
  split_rows(band_triangles, n, BANDS_PER_THREAD * threads, bands);
  pool_for(bands.count, [&](int32_t b) { draw_band(object, n, bands.first_row[b], bands.first_row[b + 1]); });
}
