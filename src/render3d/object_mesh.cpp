#include "render3d/object_mesh.h"

#include <cmath>
#include <vector>

#include "data/r3d.h"

static_assert(R3D_MAX_VERTICES == MAX_VERTICES && R3D_MAX_FACES == MAX_FACES,
              "the R3D reader's limits are the object record's capacities");

namespace {

// 32-bit two's complement arithmetic that wraps instead of overflowing.
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Low byte of 2 * (low byte of the file's coordinate) - 2: the file addresses a half-scale grid.
uint8_t texture_coordinate(int32_t file_value) { return uint8_t(2 * (file_value & 0xFF) - 2); }

}  // namespace

void load_r3d_object(const char* name, Object3D& object) {
  R3DMesh mesh;
  load_r3d_mesh(name, mesh);
  object.distance = 1300;
  set_object_mesh(mesh, object);
}

void set_object_mesh(const R3DMesh& mesh, Object3D& object) {
  object.vertex_count = int32_t(mesh.vertices.size());
  object.face_count = int32_t(mesh.faces.size());
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    const R3DVertex& file = mesh.vertices[size_t(i)];
    Vertex3D& v = object.vertices[i];
    v.model_x = file.x;
    v.model_y = file.y;
    v.model_z = file.z;
    // The texture coordinates wait in view_x, view_y until the first frame.
    v.view_x = file.u;
    v.view_y = file.v;
  }
  for (int32_t j = 0; j < object.face_count; ++j) {
    Face3D& f = object.faces[j];
    for (int k = 0; k < 3; ++k) {
      const uint16_t index = mesh.faces[size_t(j)][size_t(k)];
      f.vertex_index[k] = index;
      f.tex_uv[2 * k] = texture_coordinate(object.vertices[index].view_x);
      f.tex_uv[2 * k + 1] = texture_coordinate(object.vertices[index].view_y);
    }
  }

  compute_normals(object);
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    Vertex3D& v = object.vertices[i];
    v.model_x = int32_t(uint32_t(v.model_x) << 16);
    v.model_y = int32_t(uint32_t(v.model_y) << 16);
    v.model_z = int32_t(uint32_t(v.model_z) << 16);
  }
  object.env_mapping = 1;
  object.draw_enabled = 1;
}

void compute_normals(Object3D& object) {
  std::vector<int32_t> use_count(size_t(object.vertex_count), 0);
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    Vertex3D& v = object.vertices[i];
    v.normal_x = v.normal_y = v.normal_z = 0.0f;
  }

  for (int32_t j = 0; j < object.face_count; ++j) {
    Face3D& f = object.faces[j];
    const Vertex3D& a = object.vertices[f.vertex_index[0]];
    const Vertex3D& b = object.vertices[f.vertex_index[1]];
    const Vertex3D& c = object.vertices[f.vertex_index[2]];
    const int32_t x0 = a.model_x, y0 = a.model_y, z0 = a.model_z;
    const int32_t x1 = b.model_x, y1 = b.model_y, z1 = b.model_z;
    const int32_t x2 = c.model_x, y2 = c.model_y, z2 = c.model_z;
    // (C - A) x (B - A) in 32-bit integers.
    const int32_t nx = wrap_sub(wrap_mul(wrap_sub(z0, z1), wrap_sub(y0, y2)),
                                wrap_mul(wrap_sub(y0, y1), wrap_sub(z0, z2)));
    const int32_t ny = wrap_sub(wrap_mul(wrap_sub(z0, z2), wrap_sub(x0, x1)),
                                wrap_mul(wrap_sub(z0, z1), wrap_sub(x0, x2)));
    const int32_t nz = wrap_sub(wrap_mul(wrap_sub(y0, y1), wrap_sub(x0, x2)),
                                wrap_mul(wrap_sub(y0, y2), wrap_sub(x0, x1)));
    f.normal_x = float(nx);
    f.normal_y = float(ny);
    f.normal_z = float(nz);
    // The length comes from the stored floats, in double; each float component is divided by
    // the double length in double and the quotient rounded to float.
    const double fx = f.normal_x, fy = f.normal_y, fz = f.normal_z;
    const double length = std::sqrt(fx * fx + fy * fy + fz * fz);
    if (length != 0.0) {
      f.normal_x = float(fx / length);
      f.normal_y = float(fy / length);
      f.normal_z = float(fz / length);
    }
    for (int k = 0; k < 3; ++k) {
      const int32_t index = f.vertex_index[k];
      Vertex3D& v = object.vertices[index];
      v.normal_x += f.normal_x;
      v.normal_y += f.normal_y;
      v.normal_z += f.normal_z;
      ++use_count[size_t(index)];
    }
  }

  // The mean of the unit face normals, not renormalised. Float and double division of a float
  // by a small whole count round to the same float.
  for (int32_t i = 0; i < object.vertex_count; ++i) {
    if (use_count[size_t(i)] == 0) continue;
    Vertex3D& v = object.vertices[i];
    const double count = use_count[size_t(i)];
    v.normal_x = float(v.normal_x / count);
    v.normal_y = float(v.normal_y / count);
    v.normal_z = float(v.normal_z / count);
  }
}
