// Seeded meshes: surfaces of revolution, boxes, height fields and triangle soups of many sizes,
// with poles and collinear corners (degenerate faces), flat parts seen edge-on, unused vertices
// and texture coordinates anywhere in the 32-bit range (only their low bytes count).
#include <algorithm>

#include "content/detmath.h"
#include "content/random_content.h"

namespace {

struct Builder {
  Mesh mesh;
  Rng& rng;
  int uv_style;   // 0: anything, 1: from the position, 2: one constant
  int add(int x, int y, int z) {
    auto clamp16 = [](int v) { return std::clamp(v, -32768, 32767); };
    int32_t u = 0, v = 0;
    if (uv_style == 0) {
      u = int32_t(rng.next());
      v = int32_t(rng.next());
    } else if (uv_style == 1) {
      u = x / 3 + 128;
      v = y / 3 + 128;
    } else {
      u = v = rng.range(0, 300);
    }
    mesh.vertices.push_back({clamp16(x), clamp16(y), clamp16(z), u, v});
    return int(mesh.vertices.size()) - 1;
  }
  void tri(int a, int b, int c) {
    if (rng.chance(50)) std::swap(b, c);   // either winding
    mesh.faces.push_back({uint16_t(a), uint16_t(b), uint16_t(c)});
  }
  bool room(int vertices, int faces) const {
    return mesh.vertices.size() + size_t(vertices) <= size_t(R3D_MAX_VERTICES) &&
           mesh.faces.size() + size_t(faces) <= size_t(R3D_MAX_FACES);
  }
};

// A profile turned about the y axis; radii of 0 make poles whose faces have no area.
void lathe(Builder& b, int size) {
  const int rings = b.rng.range(2, 40), segments = b.rng.range(3, 60);
  if (!b.room(rings * segments, 2 * (rings - 1) * segments)) return;
  const int first = int(b.mesh.vertices.size());
  for (int r = 0; r < rings; ++r) {
    const int radius = r == 0 || r == rings - 1 ? (b.rng.chance(70) ? 0 : b.rng.range(0, size)) : b.rng.range(0, size);
    const int y = -size + 2 * size * r / std::max(1, rings - 1);
    for (int s = 0; s < segments; ++s) {
      const double a = 2.0 * det::PI * s / segments;
      b.add(int(radius * det::cos(a)), y, int(radius * det::sin(a)));
    }
  }
  for (int r = 0; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const int a = first + r * segments + s, c = first + r * segments + (s + 1) % segments;
      b.tri(a, c, a + segments);
      b.tri(c, c + segments, a + segments);
    }
}

void boxes(Builder& b, int size) {
  const int count = b.rng.range(1, 60);
  for (int i = 0; i < count && b.room(8, 12); ++i) {
    const int cx = b.rng.range(-size, size), cy = b.rng.range(-size, size), cz = b.rng.range(-size, size);
    const int hx = b.rng.range(0, size / 2), hy = b.rng.range(0, size / 2), hz = b.rng.range(1, size / 2);
    int v[8];
    for (int k = 0; k < 8; ++k) v[k] = b.add(cx + (k & 1 ? hx : -hx), cy + (k & 2 ? hy : -hy), cz + (k & 4 ? hz : -hz));
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
      b.tri(v[q[0]], v[q[1]], v[q[2]]);
      b.tri(v[q[0]], v[q[2]], v[q[3]]);
    }
  }
}

// A rippled sheet in one of the three axis planes: at angle 0 it may face the viewer edge-on.
void sheet(Builder& b, int size) {
  const int nx = b.rng.range(2, 50), nz = b.rng.range(2, 50), axis = b.rng.range(0, 2), bump = b.rng.range(0, size / 3);
  if (!b.room(nx * nz, 2 * (nx - 1) * (nz - 1))) return;
  const int first = int(b.mesh.vertices.size());
  for (int j = 0; j < nz; ++j)
    for (int i = 0; i < nx; ++i) {
      const int p = -size + 2 * size * i / (nx - 1), q = -size + 2 * size * j / (nz - 1);
      const int h = bump ? b.rng.range(-bump, bump) : 0;
      if (axis == 0) b.add(p, h, q);
      else if (axis == 1) b.add(p, q, h);
      else b.add(h, p, q);
    }
  for (int j = 0; j + 1 < nz; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const int a = first + j * nx + i;
      b.tri(a, a + 1, a + nx + 1);
      b.tri(a, a + nx + 1, a + nx);
    }
}

// Loose triangles between random points, some with a repeated corner or three corners on a line.
void soup(Builder& b, int size, int vertices, int faces) {
  vertices = std::min(vertices, R3D_MAX_VERTICES - int(b.mesh.vertices.size()));
  faces = std::min(faces, R3D_MAX_FACES - int(b.mesh.faces.size()));
  if (vertices < 3) return;
  const int first = int(b.mesh.vertices.size());
  for (int i = 0; i < vertices; ++i) {
    if (i >= 2 && b.rng.chance(10)) {   // on the line through the two before
      const MeshVertex& p = b.mesh.vertices[size_t(first + i - 2)];
      const MeshVertex& q = b.mesh.vertices[size_t(first + i - 1)];
      b.add(2 * q.x - p.x, 2 * q.y - p.y, 2 * q.z - p.z);
    } else {
      const int x = b.rng.range(-size, size), y = b.rng.range(-size, size), z = b.rng.range(-size, size);
      b.add(x, y, z);
    }
  }
  for (int f = 0; f < faces; ++f) {
    const int a = first + b.rng.range(0, vertices - 1);
    const int c = b.rng.chance(5) ? a : first + b.rng.range(0, vertices - 1);
    const int k = f % vertices;
    if (b.rng.chance(10) && k >= 2) b.tri(first + k - 2, first + k - 1, first + k);
    else b.tri(a, first + b.rng.range(0, vertices - 1), c);
  }
}

Mesh random_mesh(Rng& rng, int size) {
  Builder b{Mesh{}, rng, rng.range(0, 2)};
  const int kind = rng.range(0, 5);
  if (kind == 5) {
    soup(b, size, R3D_MAX_VERTICES, R3D_MAX_FACES);   // the record's full capacity
  } else {
    const int parts = rng.range(1, 4);
    for (int i = 0; i < parts; ++i) {
      const int k = i == 0 ? kind : rng.range(0, 3);
      if (k == 0) lathe(b, size);
      else if (k == 1) boxes(b, size);
      else if (k == 2) sheet(b, size);
      else {
        // The face count is drawn first: one statement each, as a call's arguments may be
        // evaluated in either order.
        const int faces = rng.range(1, 800);
        const int vertices = rng.range(3, 400);
        soup(b, size, vertices, faces);
      }
    }
  }
  if (rng.chance(30))   // vertices that no face uses keep a zero normal
    for (int i = rng.range(1, 20); i > 0 && b.room(1, 0); --i) b.add(rng.range(-size, size), 0, 0);
  if (b.mesh.faces.empty()) soup(b, size, 3, 1);
  check_mesh(b.mesh);
  return b.mesh;
}

}  // namespace

std::vector<NamedMesh> make_random_meshes(uint64_t seed) {
  Rng rng(seed, STREAM_MESHES);
  std::vector<NamedMesh> out;
  // Sizes around the distances the objects are shown at (600, 300..1500, 400, moving), now and
  // then large enough to reach behind the viewer.
  for (const char* name : {"moog.r3d", "torvake.r3d", "palikka.r3d", "spike.r3d"}) {
    const int size = rng.chance(15) ? rng.range(400, 2000) : rng.range(20, 320);
    out.push_back({name, random_mesh(rng, size)});
  }
  return out;
}
