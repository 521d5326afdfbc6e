// The four meshes: closed, with shared vertices so that their vertex normals average smoothly,
// sized for the distances at which the scenes show them.
#include <array>
#include <cmath>
#include <map>
#include <utility>

#include "content/content.h"
#include "content/detmath.h"

namespace {

struct V3 {
  double x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 normalise(V3 a) { return a * (1.0 / std::sqrt(dot(a, a))); }

struct Builder {
  Mesh mesh;
  int add(V3 p) {
    const double len = std::sqrt(dot(p, p));
    const V3 d = len > 0.0 ? p * (1.0 / len) : V3{0, 0, 0};
    mesh.vertices.push_back({int32_t(std::lround(p.x)), int32_t(std::lround(p.y)), int32_t(std::lround(p.z)),
                             texture_file_value(0.5 + 0.5 * d.x), texture_file_value(0.5 + 0.5 * d.y)});
    return int(mesh.vertices.size()) - 1;
  }
  void tri(int a, int b, int c) { mesh.faces.push_back({uint16_t(a), uint16_t(b), uint16_t(c)}); }
  void quad(int a, int b, int c, int d) {
    tri(a, b, c);
    tri(a, c, d);
  }
  Mesh finish() {
    orient_outwards(mesh);
    check_mesh(mesh);
    return mesh;
  }
};

// A surface of revolution about the y axis; the profile runs from the top pole to the bottom
// pole (radius 0 at both ends), the shape function can vary the radius around the axis.
Mesh revolve(const std::vector<std::pair<double, double>>& profile, int slices,
             double (*wobble)(double angle, size_t ring, size_t rings)) {
  Builder b;
  const int top = b.add({0, profile.front().second, 0});
  std::vector<int> rings;
  const size_t inner = profile.size() - 2;
  for (size_t i = 1; i + 1 < profile.size(); ++i) {
    rings.push_back(int(b.mesh.vertices.size()));
    for (int s = 0; s < slices; ++s) {
      const double angle = 2.0 * det::PI * s / slices;
      const double r = profile[i].first * wobble(angle, i - 1, inner);
      b.add({r * det::cos(angle), profile[i].second, r * det::sin(angle)});
    }
  }
  const int bottom = b.add({0, profile.back().second, 0});
  for (int s = 0; s < slices; ++s) {
    const int n = (s + 1) % slices;
    b.tri(top, rings.front() + n, rings.front() + s);
    for (size_t i = 0; i + 1 < rings.size(); ++i)
      b.quad(rings[i] + s, rings[i] + n, rings[i + 1] + n, rings[i + 1] + s);
    b.tri(bottom, rings.back() + s, rings.back() + n);
  }
  return b.finish();
}

double cap_wobble(double angle, size_t ring, size_t rings) {
  (void)rings;
  return ring < 16 ? 1.0 + 0.07 * det::cos(5.0 * angle) * det::sin(det::PI * ring / 16.0) : 1.0;
}

// A chunky mushroom: a domed, wavy-edged cap over a thick stem with a flared foot.
Mesh make_moog() {
  std::vector<std::pair<double, double>> profile;
  for (int i = 0; i <= 14; ++i) {   // the cap's dome, top pole first
    const double t = det::PI * 0.5 * i / 14.0;
    profile.push_back({150.0 * det::sin(t), -20.0 - 95.0 * det::cos(t)});
  }
  const double under[][2] = {{146, -6}, {136, 6}, {116, 13}, {88, 17}, {64, 22}, {56, 34}, {54, 60},
                             {55, 90}, {58, 120}, {64, 145}, {74, 160}, {76, 170}, {66, 178}, {40, 182}};
  for (const auto& p : under) profile.push_back({p[0], p[1]});
  profile.push_back({0.0, 183.0});
  return revolve(profile, 40, cap_wobble);
}

// A (2,3) torus knot: a tube wound twice round and three times through a ring.
Mesh make_torvake() {
  const int along = 120, around = 10;
  const double big = 110.0, small = 48.0, tube = 31.0;
  auto curve = [&](double t) {
    const double r = big + small * det::cos(3.0 * t);
    return V3{r * det::cos(2.0 * t), r * det::sin(2.0 * t), small * det::sin(3.0 * t)};
  };
  Builder b;
  for (int i = 0; i < along; ++i) {
    const double t = 2.0 * det::PI * i / along, dt = 1e-4;
    const V3 p = curve(t);
    const V3 tangent = normalise(curve(t + dt) - curve(t - dt));
    const V3 centre{big * det::cos(2.0 * t), big * det::sin(2.0 * t), 0.0};
    V3 n = p - centre;
    n = normalise(n - tangent * dot(n, tangent));
    const V3 bn = cross(tangent, n);
    for (int j = 0; j < around; ++j) {
      const double a = 2.0 * det::PI * j / around;
      b.add(p + (n * det::cos(a) + bn * det::sin(a)) * tube);
    }
  }
  for (int i = 0; i < along; ++i)
    for (int j = 0; j < around; ++j) {
      const int i2 = (i + 1) % along, j2 = (j + 1) % around;
      b.quad(i * around + j, i2 * around + j, i2 * around + j2, i * around + j2);
    }
  return b.finish();
}

// A block with rounded edges: a cube grid, denser near the edges, pushed onto a rounded box.
Mesh make_palikka() {
  const double grid[] = {-1, -0.95, -0.86, -0.74, -0.6, -0.3, 0, 0.3, 0.6, 0.74, 0.86, 0.95, 1};
  const int n = 12;
  const double half = 45.0, flat = 0.6;
  Builder b;
  std::map<std::array<int, 3>, int> index;
  auto vertex = [&](std::array<int, 3> lattice) {
    auto found = index.find(lattice);
    if (found != index.end()) return found->second;
    const V3 q{grid[lattice[0]], grid[lattice[1]], grid[lattice[2]]};
    const V3 inner{det::clamp(q.x, -flat, flat), det::clamp(q.y, -flat, flat), det::clamp(q.z, -flat, flat)};
    const V3 p = (inner + normalise(q - inner) * (1.0 - flat)) * half;
    const int id = b.add(p);
    index[lattice] = id;
    return id;
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int side : {0, n}) {
      const int u_axis = (axis + 1) % 3, v_axis = (axis + 2) % 3;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          auto at = [&](int u, int v) {
            std::array<int, 3> l{};
            l[axis] = side;
            l[u_axis] = u;
            l[v_axis] = v;
            return vertex(l);
          };
          // One statement per corner: the order in which a call's arguments are evaluated is
          // the compiler's choice, and it numbers the corners' new vertices.
          const int a = at(i, j), c = at(i + 1, j + 1);
          if (side == n) {
            const int d = at(i, j + 1), e = at(i + 1, j);
            b.quad(a, e, c, d);
          } else {
            const int e = at(i + 1, j), d = at(i, j + 1);
            b.quad(a, d, c, e);
          }
        }
    }
  return b.finish();
}

// A ball with twelve spikes of different lengths, on a subdivided icosahedron.
Mesh make_spike() {
  const double g = (1.0 + std::sqrt(5.0)) / 2.0;
  std::vector<V3> points = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                            {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  for (V3& p : points) p = normalise(p);
  // The spikes lean off the icosahedron's corners and differ in length and girth, so that no
  // turn of the ball looks like another.
  struct Spike {
    V3 direction;
    double length, width;
  };
  std::vector<Spike> spikes;
  uint32_t state = 2024;
  auto jitter = [&] {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24) * 2.0 - 1.0;   // -1..1
  };
  for (const V3& p : points) {
    const V3 lean{jitter(), jitter(), jitter()};
    const double length = 300.0 + 100.0 * (0.5 + 0.5 * jitter());
    const double degrees = 25.0 + 5.0 * jitter();
    spikes.push_back({normalise(p + lean * 0.22), length, det::cos(degrees * det::PI / 180.0)});
  }
  std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                           {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                           {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                           {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  for (int level = 0; level < 3; ++level) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int c) {
      const std::pair<int, int> key{a < c ? a : c, a < c ? c : a};
      auto found = middle.find(key);
      if (found != middle.end()) return found->second;
      points.push_back(normalise(points[a] + points[c]));
      middle[key] = int(points.size()) - 1;
      return int(points.size()) - 1;
    };
    std::vector<std::array<int, 3>> next;
    for (const auto& f : faces) {
      const int ab = mid(f[0], f[1]), bc = mid(f[1], f[2]), ca = mid(f[2], f[0]);
      next.push_back({f[0], ab, ca});
      next.push_back({f[1], bc, ab});
      next.push_back({f[2], ca, bc});
      next.push_back({ab, bc, ca});
    }
    faces = next;
  }
  // Each tip on the vertex nearest its direction, and the longest one 400 long, so that the
  // ball's reach stays what the lift shaft is made for.
  double longest = 0.0;
  for (Spike& spike : spikes) {
    V3 nearest = points[0];
    for (const V3& p : points)
      if (dot(p, spike.direction) > dot(nearest, spike.direction)) nearest = p;
    spike.direction = nearest;
    longest = spike.length > longest ? spike.length : longest;
  }
  for (Spike& spike : spikes) spike.length *= 400.0 / longest;
  Builder b;
  for (const V3& p : points) {
    double lift = 0.0;
    for (const Spike& s : spikes) {
      const double t = (dot(p, s.direction) - s.width) / (1.0 - s.width);
      if (t > 0.0 && s.length * t * t * t > lift) lift = s.length * t * t * t;
    }
    b.add(p * (490.0 + lift));   // tips within the lift shaft's opening at the nearest distance
  }
  for (const auto& f : faces) b.tri(f[0], f[1], f[2]);
  return b.finish();
}

}  // namespace

std::vector<NamedMesh> make_meshes() {
  return {{"moog.r3d", make_moog()},
          {"torvake.r3d", make_torvake()},
          {"palikka.r3d", make_palikka()},
          {"spike.r3d", make_spike()}};
}
