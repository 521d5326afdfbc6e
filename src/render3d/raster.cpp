// Affine-textured triangle rasteriser: per-row edge tables filled edge by edge (raster_rows.h),
// spans by fill_span.
// With several threads, draw_faces splits the rows into bands: each band draws every triangle
// in list order but only on its own rows, and each row's edge table entries are written only by
// its band, so every row sees exactly the writes and reads it sees in one pass.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render3d/raster_bands.h"
#include "render3d/raster_rows.h"
#include "render3d/render.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"

using namespace raster_rows;

void fill_span(Object3D& object, int32_t xa, int32_t xb, int32_t row, int32_t ua, int32_t va,
               int32_t ub, int32_t vb) {
  fill_row(object.render_target, object.texture, xa, xb, row, ua, va, ub, vb);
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

// Every this many triangles a layered band asks whether to stop.
constexpr int32_t STOP_CHECK = 8;

// Triangles from .. count-1 of the band; returns the first one not drawn (count once done).
template <bool LAYER>
int32_t draw_band_triangles(uint8_t* target, uint8_t* mask, const uint8_t* texture, EdgeRow* rows,
                            const BandTriangle* list, int32_t count, int32_t lo, int32_t hi, int32_t from = 0,
                            bool (*stop)() = nullptr) {
  for (int32_t q = from; q < count; ++q) {
    if (LAYER && stop && q % STOP_CHECK == STOP_CHECK - 1 && stop()) return q;
    const BandTriangle& t = list[q];
    if (t.bottom <= lo || t.top >= hi) continue;
    draw_triangle_rows(target, LAYER ? mask : nullptr, texture, rows, t, lo, hi);
  }
  return count;
}

}  // namespace

// One band: its rows of the object's tables are copied in, used and copied back, so every row
// carries the same values from triangle to triangle and frame to frame as in one pass.
void draw_band(Object3D& object, const BandTriangle* list, int32_t count, int32_t lo, int32_t hi) {
  EdgeRow rows[EDGE_ROWS];
  load_rows(object, rows, lo, hi);
  draw_band_triangles<false>(object.render_target, nullptr, object.texture, rows, list, count, lo, hi);
  store_rows(object, rows, lo, hi);
}

int32_t draw_band_layered(const Object3D& object, EdgeRow* rows, uint8_t* layer, uint8_t* mask,
                          const BandTriangle* list, int32_t count, int32_t lo, int32_t hi, int32_t from,
                          bool (*stop)()) {
  if (from == 0) {
    std::memset(mask + lo * FRAME_WIDTH, 0, size_t(hi - lo) * FRAME_WIDTH);
    load_rows(object, rows, lo, hi);
  }
  return draw_band_triangles<true>(layer, mask, object.texture, rows, list, count, lo, hi, from, stop);
}

void lay_band(Object3D& object, const EdgeRow* rows, const uint8_t* layer, const uint8_t* mask, int32_t lo,
              int32_t hi) {
  uint8_t* out = object.render_target + lo * FRAME_WIDTH;
  const uint8_t* in = layer + lo * FRAME_WIDTH;
  const uint8_t* marked = mask + lo * FRAME_WIDTH;
  const int32_t bytes = (hi - lo) * FRAME_WIDTH;
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= bytes; i += 16) {
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marked + i));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_and_si128(m, v), _mm_andnot_si128(m, t)));
  }
#endif
  for (; i < bytes; ++i)
    if (marked[i]) out[i] = in[i];
  store_rows(object, rows, lo, hi);
}

namespace {

// The face's triangle as the bands take it: empty when a corner is behind the viewer.
inline BandTriangle face_triangle(const Object3D& object, int32_t face_index) {
  const Face3D& face = object.faces[face_index];
  const Vertex3D& a = object.vertices[face.vertex_index[0]];
  const Vertex3D& b = object.vertices[face.vertex_index[1]];
  const Vertex3D& c = object.vertices[face.vertex_index[2]];
  const uint8_t* t = face.tex_uv;
  BandTriangle triangle = band_triangle(a.screen_x, a.screen_y, b.screen_x, b.screen_y, c.screen_x, c.screen_y, t[0],
                                        t[1], t[2], t[3], t[4], t[5]);
  if (a.in_front != 1 || b.in_front != 1 || c.in_front != 1) triangle.bottom = 0;
  return triangle;
}

// The listed triangles in bands over the pool (threads > 1) or as one band.
void draw_bands(Object3D& object, const BandTriangle* list, int32_t n, int32_t threads) {
  if (threads == 1) return draw_band(object, list, n, 1, EDGE_ROWS);
  RowBands bands;
  split_rows(list, n, BANDS_PER_THREAD * threads, bands);
  pool_for(bands.count, [&](int32_t b) { draw_band(object, list, n, bands.first_row[b], bands.first_row[b + 1]); });
}

}  // namespace

void draw_faces(Object3D& object) {
  if (object.draw_enabled != 1) return;
  // Farthest (largest key, last in the list) first; nearer faces overwrite it. Triangles with a
  // corner behind the viewer get an empty row range.
  const int32_t n = object.draw_count;
  const int32_t threads = raster_threads(n);
  if (threads == 1) {
    EdgeRow rows[EDGE_ROWS];
    load_rows(object, rows, 1, EDGE_ROWS);
    for (int32_t p = n - 1; p >= 0; --p)
      draw_triangle_rows(object, rows, face_triangle(object, object.draw_list[p]), 1, EDGE_ROWS);
    store_rows(object, rows, 1, EDGE_ROWS);
    return;
  }
  pool_wake(threads);  // the workers wake while the triangle list is made
  for (int32_t q = 0; q < n; ++q) store_streaming(band_triangles[q], face_triangle(object, object.draw_list[n - 1 - q]));
  streaming_done();
  draw_bands(object, band_triangles, n, threads);
}

void list_triangles(const Object3D& object, BandTriangle* list, bool streaming) {
  const int32_t n = object.draw_count;
  if (!streaming) {
    for (int32_t q = 0; q < n; ++q) list[q] = face_triangle(object, object.draw_list[n - 1 - q]);
    return;
  }
  for (int32_t q = 0; q < n; ++q) store_streaming(list[q], face_triangle(object, object.draw_list[n - 1 - q]));
  streaming_done();
}

void draw_listed_faces(Object3D& object, const BandTriangle* list) {
  if (object.draw_enabled != 1) return;
  draw_bands(object, list, object.draw_count, raster_threads(object.draw_count));
}
