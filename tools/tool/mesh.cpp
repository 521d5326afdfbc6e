/*
 * Checks, encodes and decodes triangle meshes and builds them from OBJ text. Encoding and decoding
 * both pass through check_mesh, so a mesh that breaks a limit is neither written nor handed back.
 * parse_obj first gathers positions, texture coordinates and triangles in wide types, then tests
 * counts and ranges, narrows the values to the R3D fields and lets orient_outwards settle the
 * winding. No state is kept between calls.
 */
#include "tool/mesh.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "builder/archive_builder.h"
#include "base/quoted.h"
#include "tool/error.h"

namespace {

bool in_coordinate_range(int64_t v) { return v >= -32768 && v <= 32767; }

}  // namespace

void check_mesh(const Mesh& mesh) {
  if (mesh.vertices.size() > size_t(R3D_MAX_VERTICES))
    throw ToolError("the mesh has " + std::to_string(mesh.vertices.size()) + " vertices; at most 5000 fit");
  if (mesh.faces.size() > size_t(R3D_MAX_FACES))
    throw ToolError("the mesh has " + std::to_string(mesh.faces.size()) + " faces; at most 5000 fit");
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const MeshVertex& v = mesh.vertices[i];
    if (!in_coordinate_range(v.x) || !in_coordinate_range(v.y) || !in_coordinate_range(v.z))
      throw ToolError("vertex " + std::to_string(i) + " lies outside the coordinate range -32768..32767");
  }
  // Vertex numbers count from 0, so with 8 vertices the highest allowed is 7, and a mesh without
  // vertices can have no faces.
  for (size_t f = 0; f < mesh.faces.size(); ++f)
    for (uint16_t index : mesh.faces[f])
      if (index >= mesh.vertices.size())
        throw ToolError("face " + std::to_string(f) + " names vertex " + std::to_string(index) +
                        " of " + std::to_string(mesh.vertices.size()));
}

std::vector<uint8_t> encode_r3d(const Mesh& mesh) {
  check_mesh(mesh);
  return archive_builder::r3d(mesh.vertices, mesh.faces);
}

Mesh decode_r3d(const std::vector<uint8_t>& data) {
  if (data.size() < size_t(R3D_COUNTS_BYTES)) throw ToolError("damaged R3D object: shorter than its two counts");
  const int32_t vertex_count = read_le32(data.data()), face_count = read_le32(data.data() + 4);
  // The counts come from the file and are bounded before r3d_bytes_needed computes with them; a
  // negative count must not reach that sum or the record reader.
  if (vertex_count < 0 || vertex_count > R3D_MAX_VERTICES || face_count < 0 || face_count > R3D_MAX_FACES)
    throw ToolError("damaged R3D object: counts " + std::to_string(vertex_count) + " and " +
                    std::to_string(face_count) + " are outside 0..5000");
  // Only too little data is an error; bytes beyond the needed length are ignored.
  if (data.size() < size_t(r3d_bytes_needed(vertex_count, face_count)))
    throw ToolError("damaged R3D object: data shorter than its counts say");
  Mesh mesh;
  decode_r3d_records(data.data() + R3D_COUNTS_BYTES, vertex_count, face_count, mesh);
  check_mesh(mesh);
  return mesh;
}

// Needs valid vertex numbers and coordinates in the 16-bit range. Each face then adds at most 3 *
// 2^46 in size, and 5000 faces stay near 1.06e18, well inside int64_t.
int64_t signed_volume6(const Mesh& mesh) {
  int64_t sum = 0;
  for (const auto& face : mesh.faces) {
    const MeshVertex& a = mesh.vertices[face[0]];
    const MeshVertex& b = mesh.vertices[face[1]];
    const MeshVertex& c = mesh.vertices[face[2]];
    // a . (b x c) = a . ((b - a) x (c - a)): over a closed surface the sum is six times the volume.
    const int64_t cx = int64_t(b.y) * c.z - int64_t(b.z) * c.y;
    const int64_t cy = int64_t(b.z) * c.x - int64_t(b.x) * c.z;
    const int64_t cz = int64_t(b.x) * c.y - int64_t(b.y) * c.x;
    sum += a.x * cx + a.y * cy + a.z * cz;
  }
  return sum;
}

// Swapping two corners of every face negates the sum. It is all faces or none: single faces wound
// against the rest stay so, and a volume of zero, as in a flat mesh, changes nothing.
bool orient_outwards(Mesh& mesh) {
  if (signed_volume6(mesh) >= 0) return false;
  for (auto& face : mesh.faces) std::swap(face[1], face[2]);
  return true;
}

int32_t texture_file_value(double t) {
  // Written as a negated test so that NaN also becomes 0. The results run from 1 to 128: 0 gives
  // 1, 0.5 gives 65 and 1 gives 128.
  if (!(t >= 0.0)) t = 0.0;
  if (t > 1.0) t = 1.0;
  return int32_t(std::lround(t * 127.0)) + 1;
}

Mesh parse_obj(const std::string& text, const ObjOptions& options, std::string* warnings) {
  struct Position { double x, y, z; };
  std::vector<Position> positions;
  std::vector<std::pair<double, double>> uvs;
  std::vector<std::array<int, 3>> faces;   // position indices
  std::vector<int> vertex_uv;              // per position: the first vt used with it, -1 none
  int uv_conflicts = 0;
  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  auto fail = [&](const std::string& what) {
    throw ToolError("OBJ line " + std::to_string(line_number) + ": " + what);
  };
  // OBJ counts from 1, or backwards from the latest element with negative numbers. With 8 read so
  // far, 1 gives 0, while 8 and -1 both give 7; 0 and 9 fail. The count is the one at this line,
  // so a face can only name elements above it.
  auto resolve = [&](long index, size_t count) -> int {
    const long resolved = index < 0 ? long(count) + index : index - 1;
    if (index == 0 || resolved < 0 || resolved >= long(count)) fail("index " + std::to_string(index) + " out of range");
    return int(resolved);
  };
  while (std::getline(in, line)) {
    ++line_number;
    std::istringstream words(line);
    std::string tag;
    if (!(words >> tag) || tag[0] == '#') continue;
    if (tag == "v") {
      Position p;
      if (!(words >> p.x >> p.y >> p.z)) fail("a vertex needs three coordinates");
      positions.push_back(p);
      vertex_uv.push_back(-1);
    } else if (tag == "vt") {
      double u = 0, v = 0;
      if (!(words >> u)) fail("a texture coordinate needs a value");
      words >> v;
      uvs.emplace_back(u, v);
    } else if (tag == "f") {
      std::vector<int> corners;
      std::string corner;
      while (words >> corner) {
        char* end = nullptr;
        const long vi = std::strtol(corner.c_str(), &end, 10);
        if (end == corner.c_str()) fail("bad face corner " + ::quoted(corner));
        const int position = resolve(vi, positions.size());
        // In 7/3/2 the texture index is 3; 7//2 and 7/ have none. The normal index is not read.
        if (*end == '/' && end[1] != '/' && end[1] != '\0') {
          const long ti = std::strtol(end + 1, nullptr, 10);
          const int uv = resolve(ti, uvs.size());
          // An R3D vertex has room for one texture coordinate, so the first one wins. Values are
          // compared, not indices, so two equal vt lines are no conflict.
          if (vertex_uv[position] < 0) vertex_uv[position] = uv;
          else if (uvs[vertex_uv[position]] != uvs[uv]) ++uv_conflicts;
        }
        corners.push_back(position);
      }
      if (corners.size() < 3) fail("a face needs at least three corners");
      // The fan starts at the first corner: corners 0 1 2 3 become 0 1 2 and 0 2 3.
      for (size_t k = 1; k + 1 < corners.size(); ++k) faces.push_back({corners[0], corners[k], corners[k + 1]});
    }
  }
  if (positions.size() > size_t(R3D_MAX_VERTICES))
    throw ToolError("the mesh has " + std::to_string(positions.size()) + " vertices; at most 5000 fit");
  if (faces.size() > size_t(R3D_MAX_FACES))
    throw ToolError("the mesh has " + std::to_string(faces.size()) + " faces; at most 5000 fit");
  Mesh mesh;
  for (size_t i = 0; i < positions.size(); ++i) {
    // Negating both y and z is a half turn about the x axis, not a mirroring, so the winding of
    // the faces is kept.
    const double x = positions[i].x * options.scale, y = -positions[i].y * options.scale,
                 z = -positions[i].z * options.scale;
    // The 1e9 test comes first because it stops NaN, infinity and huge values, for which llround
    // has no defined result. The range is tested on the rounded value, so 32767.4 still fits.
    for (double c : {x, y, z})
      if (!(std::fabs(c) < 1e9) || !in_coordinate_range(std::llround(c)))
        throw ToolError("vertex " + std::to_string(i + 1) +
                        " lies outside the coordinate range -32768..32767 (use --scale)");
    // Vertices without a texture coordinate keep 1 and 1, the file values for 0.
    MeshVertex v{int32_t(std::lround(x)), int32_t(std::lround(y)), int32_t(std::lround(z)), 1, 1};
    if (vertex_uv[i] >= 0) {
      v.u = texture_file_value(uvs[vertex_uv[i]].first);
      v.v = texture_file_value(1.0 - uvs[vertex_uv[i]].second);   // OBJ's v runs upwards
    }
    mesh.vertices.push_back(v);
  }
  // The narrowing loses nothing: resolve kept each index below the vertex count, which was limited
  // above.
  for (const auto& f : faces) mesh.faces.push_back({uint16_t(f[0]), uint16_t(f[1]), uint16_t(f[2])});
  orient_outwards(mesh);
  if (warnings && uv_conflicts > 0)
    *warnings = std::to_string(uv_conflicts) +
                " face corners had another texture coordinate than their vertex's first; the first was kept";
  return mesh;
}
