// The rasteriser's row work, shared by draw_faces and the tests that drive one edge or one
// triangle: the per-row edge tables as the rasteriser copies them, one edge's crossings and one
// triangle's rows.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render3d/object3d.h"
#include "render3d/raster_bands.h"
#include "render3d/render.h"
#include "render3d/spans.h"

namespace raster_rows {

inline constexpr int32_t NO_CROSSING = 4095;
inline constexpr int32_t FRAME_WIDTH = 320;

inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// 32-bit truncating division with the trapping cases made defined: INT32_MIN / -1 wraps, and a
// zero divisor (only reachable through wrapped span widths) gives 0.
inline int32_t div32(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return wrap32(-int64_t{a});
  return a / b;
}

// fill_span on a render target and texture: inlined into the triangle's row loop, which then
// keeps the two pointers in registers instead of passing eight arguments per row. GCC's own
// estimate left it a call; forced in, drawing an object costs 5-9 % less (bench_render3d).
// With a mask (a layer drawn apart from the target), the pixels written are marked 0xFF there.
[[gnu::always_inline]] inline void fill_row(uint8_t* target, const uint8_t* texture, int32_t xa, int32_t xb,
                                            int32_t row, int32_t ua, int32_t va, int32_t ub, int32_t vb,
                                            uint8_t* mask = nullptr) {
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
  uint8_t* out = target + row * FRAME_WIDTH + xa;
  if (mask) std::memset(mask + row * FRAME_WIDTH + xa, 0xFF, size_t(xb - xa + 1));
  if (span_loop == span_portable) {
    span_portable_inline(out, texture, u, v, u_step, v_step, xb - xa + 1, FRAME_WIDTH - xa);
  } else {
    span_loop(out, texture, u, v, u_step, v_step, xb - xa + 1, FRAME_WIDTH - xa);
  }
}

// The edge tables of one row, both crossings side by side, so that the slot a crossing goes to
// is an index rather than a branch. The rasteriser works on such a copy of the object's six
// tables (on a band's rows only, with several threads, so that neighbouring bands never write
// the same cache line) and copies it back when done.
struct EdgeRow {
  int32_t x[2], u[2], v[2];
};

inline void load_rows(const Object3D& object, EdgeRow* rows, int32_t lo, int32_t hi) {
  for (int32_t r = lo; r < hi; ++r) {
    rows[r] = {{object.edge_first_x[r], object.edge_second_x[r]},
               {object.edge_first_u[r], object.edge_second_u[r]},
               {object.edge_first_v[r], object.edge_second_v[r]}};
  }
}

inline void store_rows(Object3D& object, const EdgeRow* rows, int32_t lo, int32_t hi) {
  for (int32_t r = lo; r < hi; ++r) {
    object.edge_first_x[r] = rows[r].x[0];
    object.edge_second_x[r] = rows[r].x[1];
    object.edge_first_u[r] = rows[r].u[0];
    object.edge_second_u[r] = rows[r].u[1];
    object.edge_first_v[r] = rows[r].v[0];
    object.edge_second_v[r] = rows[r].v[1];
  }
}

// One edge from (xa, ya) to (xb, yb): its crossing of each row lo .. hi-1 (within 1 .. 199).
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

// One triangle's rows lo .. hi-1 into target (the object's render target or a layer with its
// mask).
[[gnu::always_inline]] inline void draw_triangle_rows(uint8_t* target, uint8_t* mask, const uint8_t* texture,
                                                      EdgeRow* rows, const BandTriangle& t, int32_t lo, int32_t hi) {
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
    fill_row(target, texture, e.x[0], e.x[1], r, e.u[0], e.v[0], e.u[1], e.v[1], mask);
  }
}

inline void draw_triangle_rows(Object3D& object, EdgeRow* rows, const BandTriangle& t, int32_t lo, int32_t hi) {
  draw_triangle_rows(object.render_target, nullptr, object.texture, rows, t, lo, hi);
}

inline BandTriangle band_triangle(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc,
                                  int32_t ua, int32_t va, int32_t ub, int32_t vb, int32_t uc, int32_t vc) {
  BandTriangle t{{xa, xb, xc}, {ya, yb, yc}, {ua, va, ub, vb, uc, vc}, 0, 0};
  t.top = std::max(std::min({ya, yb, yc}), 1);
  t.bottom = std::min(std::max({ya, yb, yc}), EDGE_ROWS);
  return t;
}

}  // namespace raster_rows

// Rows lo .. hi-1 of the listed triangles drawn as draw_band draws them, but into a layer: the
// pixels go into layer and are marked 0xFF in mask (its band rows cleared first), and the rows'
// edge tables are read from the object and left in rows. lay_band then puts the marked pixels
// of those rows onto the render target and the rows into the object's tables: the same bytes
// as draw_band, so a band may be drawn before the target is free to be written. With stop, it
// stops once stop() says so, asked every few triangles, and returns the first triangle not
// drawn (count once the band is done); the object is untouched. Called again with that
// triangle as from, on the same rows, layer and mask, it goes on where it stopped.
int32_t draw_band_layered(const Object3D& object, raster_rows::EdgeRow* rows, uint8_t* layer, uint8_t* mask,
                          const BandTriangle* list, int32_t count, int32_t lo, int32_t hi, int32_t from = 0,
                          bool (*stop)() = nullptr);
void lay_band(Object3D& object, const raster_rows::EdgeRow* rows, const uint8_t* layer, const uint8_t* mask,
              int32_t lo, int32_t hi);
// draw_band itself: rows lo .. hi-1 of the listed triangles into the object.
void draw_band(Object3D& object, const BandTriangle* list, int32_t count, int32_t lo, int32_t hi);
