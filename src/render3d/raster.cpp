// Affine-textured triangle rasteriser: per-row edge tables filled by scan_edge, spans by fill_span.
#include <algorithm>
#include <cstdint>

#include "render3d/render.h"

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

}  // namespace

void scan_edge(Object3D& object, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua,
               int32_t va, int32_t ub, int32_t vb) {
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
  const int64_t first = std::max<int64_t>(ya, 1);
  const int64_t end = std::min<int64_t>(yb, EDGE_ROWS);
  if (first >= end) return;
  const uint32_t skipped = static_cast<uint32_t>(first - ya);
  x += skipped * x_step;
  u += skipped * u_step;
  v += skipped * v_step;
  for (int64_t y = first; y < end; ++y) {
    const int32_t X = static_cast<int32_t>(x) >> 16;  // arithmetic shifts round toward -inf
    const int32_t U = static_cast<int32_t>(u) >> 8;
    const int32_t V = static_cast<int32_t>(v) >> 8;
    if (object.edge_first_x[y] == NO_CROSSING) {
      object.edge_first_x[y] = X;
      object.edge_first_u[y] = U;
      object.edge_first_v[y] = V;
    } else {
      object.edge_second_x[y] = X;
      object.edge_second_u[y] = U;
      object.edge_second_v[y] = V;
    }
    x += x_step;
    u += u_step;
    v += v_step;
  }
}

void fill_span(Object3D& object, int32_t xa, int32_t xb, int32_t row, int32_t ua, int32_t va,
               int32_t ub, int32_t vb) {
  if (xa == xb) return;
  if (row < 0 || row >= EDGE_ROWS) return;  // never outside the render target
  if (xa > xb) {
    std::swap(xa, xb);
    std::swap(ua, ub);
    std::swap(va, vb);
  }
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
  const uint8_t* texture = object.texture;
  uint8_t* out = object.render_target + row * FRAME_WIDTH;
  for (int32_t x = xa; x <= xb; ++x) {
    // Texel row (v >> 8) mod 256, i.e. v & 0xFF00 as a row offset.  The column u >> 8 is masked
    // too, so that no input reads outside the texture; corners in 0 .. 255 always give columns
    // in 0 .. 255, where the mask changes nothing.
    out[x] = texture[(v & 0xFF00u) | ((u >> 8) & 0xFFu)];
    u += u_step;
    v += v_step;
  }
}

void draw_textured_triangle(Object3D& object, int32_t xa, int32_t ya, int32_t xb, int32_t yb,
                            int32_t xc, int32_t yc, int32_t ua, int32_t va, int32_t ub, int32_t vb,
                            int32_t uc, int32_t vc) {
  // Only the x tables are reset (the u, v tables keep earlier values), and only on the rows the
  // edges can record: rows outside the triangle are neither written nor read for it.
  const int32_t top = std::max(std::min({ya, yb, yc}), 1);
  const int32_t bottom = std::min(std::max({ya, yb, yc}), EDGE_ROWS);
  if (top >= bottom) return;
  std::fill(object.edge_first_x + top, object.edge_first_x + bottom, NO_CROSSING);
  std::fill(object.edge_second_x + top, object.edge_second_x + bottom, NO_CROSSING);
  scan_edge(object, xa, ya, xb, yb, ua, va, ub, vb);
  scan_edge(object, xb, yb, xc, yc, ub, vb, uc, vc);
  scan_edge(object, xc, yc, xa, ya, uc, vc, ua, va);
  for (int32_t r = top; r < bottom; ++r) {
    fill_span(object, object.edge_first_x[r], object.edge_second_x[r], r, object.edge_first_u[r],
              object.edge_first_v[r], object.edge_second_u[r], object.edge_second_v[r]);
  }
}

void draw_faces(Object3D& object) {
  if (object.draw_enabled != 1) return;
  // Farthest (largest key, last in the list) first; nearer faces overwrite it.
  for (int32_t p = object.draw_count - 1; p >= 0; --p) {
    const Face3D& face = object.faces[object.draw_list[p]];
    const Vertex3D& a = object.vertices[face.vertex_index[0]];
    const Vertex3D& b = object.vertices[face.vertex_index[1]];
    const Vertex3D& c = object.vertices[face.vertex_index[2]];
    if (a.in_front != 1 || b.in_front != 1 || c.in_front != 1) continue;
    const uint8_t* t = face.tex_uv;
    draw_textured_triangle(object, a.screen_x, a.screen_y, b.screen_x, b.screen_y, c.screen_x,
                           c.screen_y, t[0], t[1], t[2], t[3], t[4], t[5]);
  }
}
