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

}  // namespace

void transform_vertices(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z) {
  angle_x = table_angle(angle_x);
  angle_y = table_angle(angle_y);
  angle_z = table_angle(angle_z);
  const double cy = cos_table[angle_y > 0 ? angle_y : 0], sy = sin_table[angle_y > 0 ? angle_y : 0];
  const double cz = cos_table[angle_z > 0 ? angle_z : 0], sz = sin_table[angle_z > 0 ? angle_z : 0];
  const double cx = cos_table[angle_x > 0 ? angle_x : 0], sx = sin_table[angle_x > 0 ? angle_x : 0];
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    Vertex3D& v = object.vertices[i];
    // 16.16 to whole units, truncating toward zero (what C++ division does).
    int32_t x = v.model_x / 65536;
    int32_t y = v.model_y / 65536;
    int32_t z = v.model_z / 65536;
    v.view_normal_x = v.normal_x;
    v.view_normal_y = v.normal_y;
    v.view_normal_z = v.normal_z;
    if (angle_y > 0) {
      rotate_position(cy, sy, x, z);
      rotate_normal(cy, sy, v.view_normal_x, v.view_normal_z);
    }
    if (angle_z > 0) {
      rotate_position(cz, sz, x, y);
      rotate_normal(cz, sz, v.view_normal_x, v.view_normal_y);
    }
    if (angle_x > 0) {
      rotate_position(cx, sx, y, z);
      rotate_normal(cx, sx, v.view_normal_y, v.view_normal_z);
    }
    v.view_x = x;
    v.view_y = y;
    v.view_z = z;
  }
}

void compute_env_coords(Object3D& object) {
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    Vertex3D& v = object.vertices[i];
    v.env_u = env_coord(v.view_normal_x);
    v.env_v = env_coord(v.view_normal_y);
  }
  if (object.env_mapping != 1) return;
  for (int32_t j = 0; j < object.face_count; ++j) {
    Face3D& f = object.faces[j];
    for (int k = 0; k < 3; ++k) {
      const Vertex3D& v = object.vertices[f.vertex_index[k]];
      f.tex_uv[2 * k] = static_cast<uint8_t>(v.env_u & 0xFF);
      f.tex_uv[2 * k + 1] = static_cast<uint8_t>(v.env_v & 0xFF);
    }
  }
}

void project_vertices(Object3D& object, int32_t centre_x, int32_t centre_y) {
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    Vertex3D& v = object.vertices[i];
    // The sync handler may change the distance during a render; each vertex reads it afresh.
    const int32_t distance = flow_read(object.distance);
    const int32_t zv = wrap32(int64_t{v.view_z} + distance);
    if (zv <= 1) {
      v.in_front = 0;
      continue;
    }
    // 256 * view is formed in 32 bits before the division; zv > 1, so the quotient fits.
    const int32_t px = wrap32(int64_t{v.view_x} * 256);
    const int32_t py = wrap32(int64_t{v.view_y} * 256);
    v.screen_x = wrap32(int64_t{centre_x} + px / zv);
    v.screen_y = wrap32(int64_t{centre_y} + py / zv);
    v.in_front = 1;
  }
}
