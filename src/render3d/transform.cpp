// Per-vertex stages: rotation, environment coordinates, projection.
#include <atomic>
#include <cstdint>

#include "machine/flow_sync.h"
#include "render3d/render.h"

namespace {

// 32-bit two's complement result of a wider computation.
inline int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// One rotation step of a coordinate pair: a' = trunc(c*a - s*b), b' = trunc(c*b + s*a), each
// product of a float32 table value and an integer evaluated in double.  The coordinates are
// below 2^17 in magnitude, so the products are exact and the truncated results fit easily.
inline void rotate_position(double c, double s, int32_t& a, int32_t& b) {
  const double da = a;
  const double db = b;
  a = static_cast<int32_t>(c * da - s * db);
  b = static_cast<int32_t>(c * db + s * da);
}

// The same step for a normal pair.  The inputs are the float32 view normal fields as they stand
// after the previous step; the step is evaluated in double and its results are rounded to
// float32 when they are stored back, so every step starts from float32 values.
inline void rotate_normal(double c, double s, float& a, float& b) {
  const double da = a;
  const double db = b;
  a = static_cast<float>(c * da - s * db);
  b = static_cast<float>(c * db + s * da);
}

// trunc(n * 127 + 127) in double; negative results become 0.  No upper bound is applied; the
// clamp at the int32 limit only keeps the conversion defined (finite unit normals give 254).
inline int32_t env_coord(float n) {
  const double e = static_cast<double>(n) * 127.0 + 127.0;
  if (!(e > -1.0)) return 0;  // negative after truncation, or NaN
  if (e >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(e);
}

// The sines and cosines of one frame's three angles, 0 and 1 standing for no rotation.
struct Rotation {
  int32_t angle_x, angle_y, angle_z;
  double cx, sx, cy, sy, cz, sz;
};

Rotation rotation_of(int32_t angle_x, int32_t angle_y, int32_t angle_z) {
  Rotation r{table_angle(angle_x), table_angle(angle_y), table_angle(angle_z), 0, 0, 0, 0, 0, 0};
  r.cy = cos_table[r.angle_y > 0 ? r.angle_y : 0], r.sy = sin_table[r.angle_y > 0 ? r.angle_y : 0];
  r.cz = cos_table[r.angle_z > 0 ? r.angle_z : 0], r.sz = sin_table[r.angle_z > 0 ? r.angle_z : 0];
  r.cx = cos_table[r.angle_x > 0 ? r.angle_x : 0], r.sx = sin_table[r.angle_x > 0 ? r.angle_x : 0];
  return r;
}

inline void rotate_vertex(Vertex3D& v, const Rotation& r) {
  // 16.16 to whole units, truncating toward zero (what C++ division does).
  int32_t x = v.model_x / 65536;
  int32_t y = v.model_y / 65536;
  int32_t z = v.model_z / 65536;
  v.view_normal_x = v.normal_x;
  v.view_normal_y = v.normal_y;
  v.view_normal_z = v.normal_z;
  if (r.angle_y > 0) {
    rotate_position(r.cy, r.sy, x, z);
    rotate_normal(r.cy, r.sy, v.view_normal_x, v.view_normal_z);
  }
  if (r.angle_z > 0) {
    rotate_position(r.cz, r.sz, x, y);
    rotate_normal(r.cz, r.sz, v.view_normal_x, v.view_normal_y);
  }
  if (r.angle_x > 0) {
    rotate_position(r.cx, r.sx, y, z);
    rotate_normal(r.cx, r.sx, v.view_normal_y, v.view_normal_z);
  }
  v.view_x = x;
  v.view_y = y;
  v.view_z = z;
}

inline void vertex_env_coords(Vertex3D& v) {
  v.env_u = env_coord(v.view_normal_x);
  v.env_v = env_coord(v.view_normal_y);
}

inline void project_vertex(Vertex3D& v, int32_t distance, int32_t centre_x, int32_t centre_y) {
  const int32_t zv = wrap32(int64_t{v.view_z} + distance);
  if (zv <= 1) {
    v.in_front = 0;  // the screen position stays as it was
    return;
  }
  // 256 * view is formed in 32 bits before the division; zv > 1, so the quotient fits.
  const int32_t px = wrap32(int64_t{v.view_x} * 256);
  const int32_t py = wrap32(int64_t{v.view_y} * 256);
  v.screen_x = wrap32(int64_t{centre_x} + px / zv);
  v.screen_y = wrap32(int64_t{centre_y} + py / zv);
  v.in_front = 1;
}

}  // namespace

void transform_vertices(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z) {
  const Rotation r = rotation_of(angle_x, angle_y, angle_z);
  for (int32_t i = 0; i < object.vertex_count; ++i) rotate_vertex(object.vertices[i], r);
}

void map_faces(Object3D& object) {
  if (object.env_mapping != 1) return;
  for (int32_t j = 0; j < object.face_count; ++j) map_face(object, object.faces[j]);
}

void compute_env_coords(Object3D& object) {
  for (int32_t i = 0; i < object.vertex_count; ++i) vertex_env_coords(object.vertices[i]);
  map_faces(object);
}

// The sync handler may change the distance during a render; each vertex reads it afresh.
void project_vertices(Object3D& object, int32_t centre_x, int32_t centre_y) {
  for (int32_t i = 0; i < object.vertex_count; ++i)
    project_vertex(object.vertices[i], flow_read(object.distance), centre_x, centre_y);
}

namespace {

// FIXED: every vertex takes the distance given; else each reads the object's afresh.
template <bool FIXED>
void transform_and_project_all(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                               int32_t centre_x, int32_t centre_y, int32_t distance) {
  const Rotation r = rotation_of(angle_x, angle_y, angle_z);
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    Vertex3D& v = object.vertices[i];
    rotate_vertex(v, r);
    vertex_env_coords(v);
    project_vertex(v, FIXED ? distance : flow_read(object.distance), centre_x, centre_y);
  }
}

}  // namespace

void transform_and_project(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                           int32_t centre_x, int32_t centre_y) {
  transform_and_project_all<false>(object, angle_x, angle_y, angle_z, centre_x, centre_y, 0);
}

void transform_and_project_at(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                              int32_t centre_x, int32_t centre_y, int32_t distance) {
  transform_and_project_all<true>(object, angle_x, angle_y, angle_z, centre_x, centre_y, distance);
}
