#include "data/r3d.h"

#include <cmath>
#include <string>
#include <vector>

#include "data/archive.h"
#include "display/console.h"
#include "display/program_end.h"
#include "display/vga.h"

namespace {

constexpr int COUNTS_BYTES = 8;
constexpr int VERTEX_BYTES = 20;
constexpr int FACE_BYTES = 6;

int32_t read_int32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

uint16_t read_uint16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// 32-bit two's complement arithmetic that wraps instead of overflowing.
int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Low byte of 2 * (low byte of the file's coordinate) - 2: the file addresses a half-scale grid.
uint8_t texture_coordinate(int32_t file_value) { return uint8_t(2 * (file_value & 0xFF) - 2); }

void read_or_end(FILE* file, const char* name, uint8_t* out, size_t count) {
  if (std::fread(out, 1, count, file) != count) archive_damaged(file, name, "a read failed");
}

}  // namespace

void load_r3d_object(const char* name, Object3D& object) {
  const ArchiveEntry entry = find_archive_entry(name, EntryReader::object);
  if (entry.kind != 3) {
    std::fclose(entry.file);
    set_text_mode();
    console_print("\nfile type is: " + std::to_string(entry.kind) + "!");
    end_program(255);
  }
  if (std::fseek(entry.file, entry.offset, SEEK_SET) != 0)
    archive_damaged(entry.file, name, "a read failed");
  object.distance = 1300;

  if (entry.length < COUNTS_BYTES)
    archive_damaged(entry.file, name, "it is too short to hold its counts");
  uint8_t counts[COUNTS_BYTES];
  read_or_end(entry.file, name, counts, COUNTS_BYTES);
  const int32_t vertex_count = read_int32(counts);
  const int32_t face_count = read_int32(counts + 4);
  if (vertex_count < 0 || vertex_count > MAX_VERTICES)
    archive_damaged(entry.file, name,
                    std::to_string(vertex_count) + " vertices, not within 0 to " +
                        std::to_string(MAX_VERTICES));
  if (face_count < 0 || face_count > MAX_FACES)
    archive_damaged(entry.file, name,
                    std::to_string(face_count) + " faces, not within 0 to " + std::to_string(MAX_FACES));
  const int64_t needed = COUNTS_BYTES + int64_t(VERTEX_BYTES) * vertex_count + int64_t(FACE_BYTES) * face_count;
  if (entry.length < needed)
    archive_damaged(entry.file, name,
                    "it holds " + std::to_string(entry.length) + " bytes, its counts need " +
                        std::to_string(needed));

  std::vector<uint8_t> data(size_t(needed - COUNTS_BYTES));
  read_or_end(entry.file, name, data.data(), data.size());
  object.vertex_count = vertex_count;
  object.face_count = face_count;

  const uint8_t* p = data.data();
  for (int32_t i = 0; i < vertex_count; ++i, p += VERTEX_BYTES) {
    Vertex3D& v = object.vertices[i];
    v.model_x = read_int32(p);
    v.model_y = read_int32(p + 4);
    v.model_z = read_int32(p + 8);
    // The texture coordinates wait in view_x, view_y until the first frame.
    v.view_x = read_int32(p + 12);
    v.view_y = read_int32(p + 16);
  }
  for (int32_t j = 0; j < face_count; ++j, p += FACE_BYTES) {
    Face3D& f = object.faces[j];
    for (int k = 0; k < 3; ++k) {
      const uint16_t index = read_uint16(p + 2 * k);
      if (index >= vertex_count)
        archive_damaged(entry.file, name,
                        "face " + std::to_string(j) + " uses vertex " + std::to_string(index) +
                            " of " + std::to_string(vertex_count));
      f.vertex_index[k] = index;
      f.tex_uv[2 * k] = texture_coordinate(object.vertices[index].view_x);
      f.tex_uv[2 * k + 1] = texture_coordinate(object.vertices[index].view_y);
    }
  }
  std::fclose(entry.file);

  compute_normals(object);
  for (int32_t i = 0; i < vertex_count; ++i) {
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
