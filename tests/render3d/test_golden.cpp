// Whole-object renders compared with a second, deliberately naive implementation written in this
// file straight from the rules of the pipeline: 64-bit arithmetic with an explicit wrap to 32 bits,
// floor division instead of shifts, every edge row and every clipped pixel stepped one at a time,
// the quicksort written as its numbered steps.  It shares nothing with the renderer but the record
// layout and the trigonometric tables, and each frame's render target is compared by CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "render3d/render.h"
#include "render_fixture.h"

namespace naive {

// C++'s % keeps the sign of a negative value, so 2^32 is added before the second % to get a
// remainder in 0..2^32-1. The upper half then maps to negatives: 2^31 becomes 2^31 - 2^32 =
// INT32_MIN.
int32_t wrap(int64_t v) {
  const int64_t m = ((v % 4294967296LL) + 4294967296LL) % 4294967296LL;
  return m >= 2147483648LL ? int32_t(m - 4294967296LL) : int32_t(m);
}
int32_t add(int64_t a, int64_t b) { return wrap(a + b); }
int32_t sub(int64_t a, int64_t b) { return wrap(a - b); }
int32_t mul(int64_t a, int64_t b) { return wrap(a * b); }
// INT32_MIN / -1 is 2^31 in 64 bits and wraps back to INT32_MIN instead of overflowing. The
// divisor must not be 0.
int32_t quot(int32_t a, int32_t b) { return wrap(int64_t{a} / int64_t{b}); }  // toward zero
// Division drops the fraction toward zero, so a negative value with a remainder needs one less to
// reach the floor: -1 over 16 bits gives 0 with remainder -1, hence -1.
int32_t floor_shift(int32_t v, int bits) {
  const int64_t d = int64_t{1} << bits;
  int64_t q = v / d;
  if (v % d != 0 && v < 0) q -= 1;
  return int32_t(q);
}

// Set by span when a texture column falls outside 0..255. Nothing in the namespace clears it, so
// the test resets it before each run.
bool column_out_of_range = false;

// Turns about y, then z, then x. Positions are cut to integers after each turn, so another order
// would give other results. Angles above 359 are reduced (400 to 40), while zero and negative
// angles skip their turn entirely and never index the tables, which must be built beforehand.
void transform(Object3D& o, int ax, int ay, int az) {
  if (ax > 359) ax = ax % 360;
  if (ay > 359) ay = ay % 360;
  if (az > 359) az = az % 360;
  for (int i = 0; i < o.vertex_count; i++) {
    Vertex3D& v = o.vertices[i];
    // Rounds 16.16 toward zero, where a plain shift would round down: -65537 gives -(65537 >> 16)
    // = -1, not -2. Negating in 64 bits keeps INT32_MIN from overflowing.
    auto whole = [](int32_t m) -> int32_t { return m < 0 ? -int32_t((-int64_t{m}) >> 16) : m >> 16; };
    int32_t x = whole(v.model_x), y = whole(v.model_y), z = whole(v.model_z);
    float nx = v.normal_x, ny = v.normal_y, nz = v.normal_z;
    if (ay > 0) {
      double c = cos_table[ay], s = sin_table[ay];
      // Both new coordinates are computed from the old pair before either is assigned. Normals
      // turn the same way but keep their fraction, narrowed to float.
      int32_t x2 = int32_t(std::trunc(c * x - s * z)), z2 = int32_t(std::trunc(c * z + s * x));
      float nx2 = float(c * nx - s * nz), nz2 = float(c * nz + s * nx);
      x = x2; z = z2; nx = nx2; nz = nz2;
    }
    if (az > 0) {
      double c = cos_table[az], s = sin_table[az];
      int32_t x2 = int32_t(std::trunc(c * x - s * y)), y2 = int32_t(std::trunc(c * y + s * x));
      float nx2 = float(c * nx - s * ny), ny2 = float(c * ny + s * nx);
      x = x2; y = y2; nx = nx2; ny = ny2;
    }
    if (ax > 0) {
      double c = cos_table[ax], s = sin_table[ax];
      int32_t y2 = int32_t(std::trunc(c * y - s * z)), z2 = int32_t(std::trunc(c * z + s * y));
      float ny2 = float(c * ny - s * nz), nz2 = float(c * nz + s * ny);
      y = y2; z = z2; ny = ny2; nz = nz2;
    }
    v.view_x = x; v.view_y = y; v.view_z = z;
    v.view_normal_x = nx; v.view_normal_y = ny; v.view_normal_z = nz;
  }
}

// Maps a normal component from -1..1 to 0..254: 0 gives 127, 0.93 gives 245, and results below 0
// are held at 0. It reads the turned normals, so transform must run first. The faces' own texture
// coordinates are overwritten only when env_mapping is 1.
void env(Object3D& o) {
  for (int i = 0; i < o.vertex_count; i++) {
    Vertex3D& v = o.vertices[i];
    double eu = std::trunc(double(v.view_normal_x) * 127.0 + 127.0);
    double ev = std::trunc(double(v.view_normal_y) * 127.0 + 127.0);
    v.env_u = eu < 0 ? 0 : int32_t(eu);
    v.env_v = ev < 0 ? 0 : int32_t(ev);
  }
  if (o.env_mapping == 1) {
    for (int j = 0; j < o.face_count; j++) {
      for (int k = 0; k < 3; k++) {
        const Vertex3D& v = o.vertices[o.faces[j].vertex_index[k]];
        o.faces[j].tex_uv[2 * k] = uint8_t(v.env_u % 256);
        o.faces[j].tex_uv[2 * k + 1] = uint8_t(v.env_v % 256);
      }
    }
  }
}

void project(Object3D& o, int32_t cx, int32_t cy) {
  for (int i = 0; i < o.vertex_count; i++) {
    Vertex3D& v = o.vertices[i];
    int32_t zv = add(v.view_z, o.distance.load());
    // A depth of 1 or less leaves the old screen position in place, and also keeps the divisor
    // below at 2 or more. For example, view_x 50 at depth 600 gives 12800 / 600 = 21, so column
    // 181 with cx 160.
    if (zv <= 1) {
      v.in_front = 0;
    } else {
      v.screen_x = add(cx, quot(mul(256, v.view_x), zv));
      v.screen_y = add(cy, quot(mul(256, v.view_y), zv));
      v.in_front = 1;
    }
  }
}

void select(Object3D& o) {
  o.draw_count = 0;
  for (int f = 0; f < o.face_count; f++) {
    const Vertex3D& a = o.vertices[o.faces[f].vertex_index[0]];
    const Vertex3D& b = o.vertices[o.faces[f].vertex_index[1]];
    const Vertex3D& c = o.vertices[o.faces[f].vertex_index[2]];
    int32_t cross = sub(mul(sub(b.screen_x, a.screen_x), sub(c.screen_y, a.screen_y)),
                        mul(sub(c.screen_x, a.screen_x), sub(b.screen_y, a.screen_y)));
    // Zero is dropped along with positive values, so edge-on faces are not listed. A face with a
    // corner behind the viewer can still be listed from its kept screen position; render skips it
    // later. The depth key is stored by face number, not by list position.
    if (cross < 0) {
      o.draw_list[o.draw_count] = f;
      o.depth_key[f] = add(add(a.view_z, b.view_z), c.view_z);
      o.draw_count = o.draw_count + 1;
    }
  }
}

// Faces with equal keys may overlap on screen, so the order of ties matters and the exact
// exchanges must be kept. The pivot is a key value, not a position, so it survives its face being
// moved. The left part is sorted by recursion, the right part by going back to step1.
void quicksort(Object3D& o, int lo, int hi) {
  auto key = [&](int p) { return o.depth_key[o.draw_list[p]]; };
step1:
  int i = lo, j = hi;
  int pivot = key((lo + hi) / 2);
  while (i <= j) {
    while (key(i) < pivot) i = i + 1;
    while (key(j) > pivot) j = j - 1;
    // Also exchanges when i == j, which moves both past each other and ends the loop. With keys
    // 30, 10 the pivot is 30: positions 0 and 1 swap, i becomes 1 and j 0, and neither part is
    // left to sort.
    if (i <= j) {
      int t = o.draw_list[i];
      o.draw_list[i] = o.draw_list[j];
      o.draw_list[j] = t;
      i = i + 1;
      j = j - 1;
    }
  }
  if (lo < j) quicksort(o, lo, j);
  if (i < hi) {
    lo = i;
    goto step1;
  }
}

// Records where one triangle edge crosses each row from its top row up to, but not including, its
// bottom row, so a corner shared by two edges is not counted twice. A horizontal edge adds
// nothing.
void edge(Object3D& o, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va,
          int32_t ub, int32_t vb) {
  if (ya == yb) return;
  if (ya > yb) {
    std::swap(xa, xb); std::swap(ya, yb); std::swap(ua, ub); std::swap(va, vb);
  }
  int32_t dy = sub(yb, ya);
  // x runs in 16.16 and u, v in 8.8. From x 10 to 20 over 4 rows the step is 655360 / 4 = 163840,
  // or 2.5 columns, giving 10, 12, 15, 17.
  int32_t xacc = mul(xa, 65536), xstep = quot(mul(sub(xb, xa), 65536), dy);
  int32_t uacc = mul(ua, 256), ustep = quot(mul(sub(ub, ua), 256), dy);
  int32_t vacc = mul(va, 256), vstep = quot(mul(sub(vb, va), 256), dy);
  // Rows off the screen are stepped through too, so the accumulators hold the right, possibly
  // wrapped, values at the first visible row. Row 0 is never recorded.
  for (int64_t y = ya; y <= int64_t{yb} - 1; y++) {
    if (y > 0 && y < 200) {
      int32_t X = floor_shift(xacc, 16), U = floor_shift(uacc, 8), V = floor_shift(vacc, 8);
      // 4095 marks a row whose first slot is still empty. The first edge to reach a row takes that
      // slot and later ones write the second.
      if (o.edge_first_x[y] == 4095) {
        o.edge_first_x[y] = X; o.edge_first_u[y] = U; o.edge_first_v[y] = V;
      } else {
        o.edge_second_x[y] = X; o.edge_second_u[y] = U; o.edge_second_v[y] = V;
      }
    }
    xacc = add(xacc, xstep);
    uacc = add(uacc, ustep);
    vacc = add(vacc, vstep);
  }
}

void span(Object3D& o, int32_t xa, int32_t xb, int32_t row, int32_t ua, int32_t va, int32_t ub,
          int32_t vb) {
  // Also skips rows no edge reached, where both ends are still 4095.
  if (xa == xb) return;
  if (xa > xb) {
    std::swap(xa, xb); std::swap(ua, ub); std::swap(va, vb);
  }
  // Counts both end pixels, and the u and v ranges are widened by one to match. For x 10 to 13 and
  // u 0 to 7, n is 4 and the step 8 * 256 / 4 = 512, so u reads 0, 2, 4, 6. The steps are fixed
  // before clipping, so clipping does not stretch the texture.
  int32_t n = add(sub(xb, xa), 1);
  int32_t uacc = mul(ua, 256), ustep = quot(mul(add(sub(ub, ua), 1), 256), n);
  int32_t vacc = mul(va, 256), vstep = quot(mul(add(sub(vb, va), 1), 256), n);
  if (xb > 318) {
    if (xa > 318) return;
    xb = 319;
  }
  if (xa < 0) {
    if (xb < 0) return;
    // Advances the texture position once for each pixel cut off at the left, so column 0 shows the
    // texel it would have had unclipped.
    for (int32_t k = 0; k < -xa; k++) {
      uacc = add(uacc, ustep);
      vacc = add(vacc, vstep);
    }
    xa = 0;
  }
  for (int32_t x = xa; x <= xb; x++) {
    // The texture row wraps modulo 256, but a column out of range is only flagged and read as 0 to
    // stay inside the texture.
    int32_t trow = ((floor_shift(vacc, 8) % 256) + 256) % 256;
    int32_t tcol = floor_shift(uacc, 8);
    if (tcol < 0 || tcol > 255) {
      column_out_of_range = true;
      tcol = 0;
    }
    o.render_target[row * 320 + x] = o.texture[trow * 256 + tcol];
    uacc = add(uacc, ustep);
    vacc = add(vacc, vstep);
  }
}

void triangle(Object3D& o, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc,
              int32_t ua, int32_t va, int32_t ub, int32_t vb, int32_t uc, int32_t vc) {
  // Without this reset, rows left by the previous triangle would look filled. The order of the
  // three edge calls below decides which edge owns the first slot.
  for (int r = 0; r < 200; r++) {
    o.edge_first_x[r] = 4095;
    o.edge_second_x[r] = 4095;
  }
  edge(o, xa, ya, xb, yb, ua, va, ub, vb);
  edge(o, xb, yb, xc, yc, ub, vb, uc, vc);
  edge(o, xc, yc, xa, ya, uc, vc, ua, va);
  for (int r = 0; r < 200; r++)
    span(o, o.edge_first_x[r], o.edge_second_x[r], r, o.edge_first_u[r], o.edge_first_v[r],
         o.edge_second_u[r], o.edge_second_v[r]);
}

void render(Object3D& o, int ax, int ay, int az, int32_t cx, int32_t cy) {
  transform(o, ax, ay, az);
  env(o);
  project(o, cx, cy);
  select(o);
  // With an empty list the sort would still read a key through a stale draw_list entry.
  if (o.draw_count > 0) quicksort(o, 0, o.draw_count - 1);
  // Keys ascend with depth, so walking from the end draws the farthest faces first and lets nearer
  // ones cover them. One corner behind the viewer drops the whole face.
  for (int p = o.draw_count - 1; p >= 0; p--) {
    const Face3D& f = o.faces[o.draw_list[p]];
    const Vertex3D& a = o.vertices[f.vertex_index[0]];
    const Vertex3D& b = o.vertices[f.vertex_index[1]];
    const Vertex3D& c = o.vertices[f.vertex_index[2]];
    if (a.in_front == 1 && b.in_front == 1 && c.in_front == 1 && o.draw_enabled == 1)
      triangle(o, a.screen_x, a.screen_y, b.screen_x, b.screen_y, c.screen_x, c.screen_y,
               f.tex_uv[0], f.tex_uv[1], f.tex_uv[2], f.tex_uv[3], f.tex_uv[4], f.tex_uv[5]);
  }
}

}  // namespace naive

namespace {

struct P3 {
  int32_t x, y, z;
};
// Faces index into points. With env_mapping 0 the texture coordinates set by load are kept; with 1
// they are replaced from the normals.
struct Mesh {
  std::string name;
  std::vector<P3> points;
  std::vector<std::array<int, 3>> faces;
  int32_t env_mapping;
};

// Orients every face of a mesh around the origin the same way, so that the outside faces turn
// counter-clockwise towards the viewer.
void orient(Mesh& m) {
  for (auto& f : m.faces) {
    const P3 &a = m.points[f[0]], &b = m.points[f[1]], &c = m.points[f[2]];
    const int64_t ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    const int64_t vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const int64_t nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const int64_t cx = a.x + b.x + c.x, cy = a.y + b.y + c.y, cz = a.z + b.z + c.z;
    // A positive product means the face's normal points away from the origin, and swapping two
    // corners reverses it. The sum needs 64 bits: on the 9000 cube it is 324000000 * 27000, about
    // 8.7 * 10^12.
    if (nx * cx + ny * cy + nz * cz > 0) std::swap(f[1], f[2]);
  }
}

Mesh tetrahedron() {
  Mesh m{"tetrahedron", {{60, 60, 60}, {-60, -60, 60}, {-60, 60, -60}, {60, -60, -60}},
         {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}}, 1};
  orient(m);
  return m;
}

Mesh cube(int32_t h, int32_t env_mapping) {
  Mesh m{"cube", {}, {}, env_mapping};
  // Bits 0, 1 and 2 of i choose the sign of x, y and z, so corner 5 is (h, -h, h).
  for (int i = 0; i < 8; ++i) m.points.push_back({i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h});
  // Each row lists corners around the rim of a side, so the split from q[0] to q[2] runs along a
  // diagonal. The winding is left to orient.
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.faces.push_back({q[0], q[1], q[2]});
    m.faces.push_back({q[0], q[2], q[3]});
  }
  orient(m);
  return m;
}

// Two poles and 5 rings of 8 make 42 points, joined by 16 pole triangles and 64 between rings.
Mesh sphere() {
  Mesh m{"sphere", {}, {}, 1};
  const int rings = 5, segments = 8;
  const double r = 80;
  m.points.push_back({0, -80, 0});
  for (int i = 1; i <= rings; ++i) {
    const double lat = M_PI * i / (rings + 1);
    for (int j = 0; j < segments; ++j) {
      const double lon = 2 * M_PI * j / segments;
      m.points.push_back({int32_t(std::lround(r * std::sin(lat) * std::cos(lon))),
                          int32_t(std::lround(-r * std::cos(lat))),
                          int32_t(std::lround(r * std::sin(lat) * std::sin(lon)))});
    }
  }
  m.points.push_back({0, 80, 0});
  const int bottom = int(m.points.size()) - 1;
  // Rings count from 1 because point 0 is a pole. The remainder joins the last segment to the
  // first: at(2, 8) is 9, the same as at(2, 0).
  auto at = [&](int ring, int seg) { return 1 + (ring - 1) * segments + seg % segments; };
  for (int j = 0; j < segments; ++j) {
    m.faces.push_back({0, at(1, j), at(1, j + 1)});
    m.faces.push_back({bottom, at(rings, j), at(rings, j + 1)});
    for (int i = 1; i < rings; ++i) {
      m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  orient(m);
  return m;
}

// The normal is the point's own direction from the origin, so a point at the origin would divide
// by zero.
void load(TestObject& t, const Mesh& m) {
  for (const P3& p : m.points) {
    const double len = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    // Slightly shortened normals, like the mean of face normals the loader computes.
    t.add_vertex(p.x, p.y, p.z, float(0.93 * p.x / len), float(0.93 * p.y / len),
                 float(0.93 * p.z / len));
  }
  for (size_t j = 0; j < m.faces.size(); ++j) {
    const auto& f = m.faces[j];
    t.add_face(f[0], f[1], f[2]);
    for (int k = 0; k < 6; ++k) t->faces[j].tex_uv[k] = uint8_t((j * 53 + k * 97) & 0xFF);
  }
  t->env_mapping = m.env_mapping;
  // Texels vary with both u and v so that a wrong coordinate tends to show in the picture: u 16, v
  // 1 gives (48 ^ 5) + 1 = 54. The patterned target makes pixels left undrawn count in the
  // checksum too.
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) t.texture[v * 256 + u] = uint8_t(((u * 3) ^ (v * 5)) + (u >> 4));
  for (int i = 0; i < 64000; ++i) t.target[i] = uint8_t(i % 7);
}

struct Frame {
  int32_t ax, ay, az, cx, cy, distance;
};

uint32_t crc(const std::vector<uint8_t>& bytes) {
  return uint32_t(crc32(0L, bytes.data(), uInt(bytes.size())));
}

TEST(GoldenRender, MatchesTheNaiveImplementationFrameByFrame) {
  build_trig_tables();
  // Frames run in sequence on one object without clearing, so screen positions of vertices
  // behind the viewer and the uncleared u, v edge tables carry over exactly as they would.
  const std::vector<Frame> frames = {
      {0, 0, 0, 160, 100, 600},     {30, 45, 60, 160, 100, 400},   {100, 0, 200, 233, 153, 300},
      {359, 359, 359, 160, 100, 250}, {90, 180, 270, 10, 190, 200},  {400, 720, -5, 300, 20, 150},
      {15, 25, 35, 160, 100, 70},   {200, 100, 50, 160, 100, 62},  {45, 45, 45, -200, 100, 300},
      {1, 2, 3, 160, 100, 2000},    {123, 234, 345, 160, 100, 81},
  };
  // A large cube straight in front of the viewer with its near face at depth 2 .. 10: screen
  // positions near a million, so the 16.16 edge accumulators and the cross products wrap, and
  // tilted frames put some corners behind the viewer.
  const std::vector<Frame> close_frames = {
      {0, 0, 0, 160, 100, 9003},   {0, 0, 10, 160, 100, 9003}, {0, 0, 90, 100, 50, 9005},
      {0, 1, 0, 160, 100, 9004},   {359, 0, 0, 160, 100, 9010}, {0, 0, 45, 160, 100, 9002},
      {30, 40, 50, 160, 100, 16000}, {0, 0, 0, 160, 100, 9500}, {0, 0, 3, 40, 180, 9002},
  };
  // Points to a frame list declared above, which must outlive the run. A min_widest of 32768
  // matters because 32768 * 65536 is 2^31, just past a 32-bit accumulator. The large cube at
  // distance 9003 has its near face at depth 3, reaching 256 * 9000 / 3 = 768000 columns from the
  // centre.
  struct Run {
    Mesh mesh;
    const std::vector<Frame>* frames;
    int64_t min_widest;  // the run must reach screen positions at least this far out
  };
  const std::vector<Run> runs = {
      {tetrahedron(), &frames, 320},
      {cube(50, 0), &frames, 320},
      {sphere(), &frames, 320},
      {cube(9000, 1), &close_frames, 32768},
  };
  for (const Run& run : runs) {
    TestObject mine, theirs;
    load(mine, run.mesh);
    load(theirs, run.mesh);
    naive::column_out_of_range = false;
    int frames_with_pixels = 0;
    uint32_t before = crc(mine.target);
    int64_t widest = 0;
    for (size_t k = 0; k < run.frames->size(); ++k) {
      const Frame& f = (*run.frames)[k];
      mine->distance.store(f.distance);
      theirs->distance.store(f.distance);
      render_object(*mine, f.ax, f.ay, f.az, f.cx, f.cy);
      naive::render(*theirs, f.ax, f.ay, f.az, f.cx, f.cy);
      const uint32_t got = crc(mine.target), want = crc(theirs.target);
      EXPECT_EQ(got, want) << run.mesh.name << " frame " << k;
      EXPECT_EQ(mine->draw_count, theirs->draw_count) << run.mesh.name << " frame " << k;
      // Nothing is cleared between frames, so a frame counts only if it changed the picture left
      // by the one before.
      if (got != before) ++frames_with_pixels;
      for (int i = 0; i < mine->vertex_count; ++i)
        widest = std::max<int64_t>(widest, std::abs(int64_t{mine->vertices[i].screen_x}));
      before = got;
    }
    // A raised flag would mean the naive picture used column 0 in place of a real texel, making
    // the comparison meaningless there.
    EXPECT_FALSE(naive::column_out_of_range) << run.mesh.name;
    EXPECT_GE(frames_with_pixels, 6) << run.mesh.name;  // the comparison saw real pictures
    EXPECT_GE(widest, run.min_widest) << run.mesh.name;
  }
}

}  // namespace
