// Back-face selection and the depth ordering of the selected faces.
#include <cstdint>
#include <utility>

#include "render3d/render.h"

void select_faces(Object3D& object) {
  object.draw_count = 0;
  for (int32_t f = 0; f < object.face_count; ++f) {
    const Face3D& face = object.faces[f];
    const Vertex3D& a = object.vertices[face.vertex_index[0]];
    const Vertex3D& b = object.vertices[face.vertex_index[1]];
    const Vertex3D& c = object.vertices[face.vertex_index[2]];
    // Screen positions can be far off screen; the cross product wraps in 32 bits.
    const uint32_t abx = uint32_t(b.screen_x) - uint32_t(a.screen_x);
    const uint32_t aby = uint32_t(b.screen_y) - uint32_t(a.screen_y);
    const uint32_t acx = uint32_t(c.screen_x) - uint32_t(a.screen_x);
    const uint32_t acy = uint32_t(c.screen_y) - uint32_t(a.screen_y);
    const int32_t cross = static_cast<int32_t>(abx * acy - acx * aby);
    if (cross < 0) {
      object.draw_list[object.draw_count++] = f;
      object.depth_key[f] =
          static_cast<int32_t>(uint32_t(a.view_z) + uint32_t(b.view_z) + uint32_t(c.view_z));
    }
  }
}

namespace {

// The list being sorted with each entry's key beside it, so that the sort reads no keys
// through the face numbers; exchanges move both together, so the order is the same.
struct Keyed {
  int32_t key;
  int32_t face;
};
Keyed keyed[MAX_FACES];

// Hoare quicksort of keyed[lo..hi] by key; recursion into the left part only, the right part
// loops.  The exchanges decide the final order of equal keys.
void sort_range(int32_t lo, int32_t hi) {
  for (;;) {
    int32_t i = lo;
    int32_t j = hi;
    const int32_t pivot = keyed[lo + (hi - lo) / 2].key;
    while (i <= j) {
      while (keyed[i].key < pivot) ++i;
      while (keyed[j].key > pivot) --j;
      if (i <= j) {
        std::swap(keyed[i], keyed[j]);
        ++i;
        --j;
      }
    }
    if (lo < j) sort_range(lo, j);
    if (i >= hi) return;
    lo = i;
  }
}

}  // namespace

void sort_faces(Object3D& object) {
  const int32_t n = object.draw_count;
  if (n <= 1) return;
  for (int32_t p = 0; p < n; ++p) keyed[p] = {object.depth_key[object.draw_list[p]], object.draw_list[p]};
  sort_range(0, n - 1);
  for (int32_t p = 0; p < n; ++p) object.draw_list[p] = keyed[p].face;
}
