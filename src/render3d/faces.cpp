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

// Hoare quicksort of draw_list[lo..hi] by depth_key; recursion into the left part only, the
// right part loops.  The exchanges decide the final order of equal keys.
void sort_range(Object3D& object, int32_t lo, int32_t hi) {
  int32_t* list = object.draw_list;
  const int32_t* key = object.depth_key;
  for (;;) {
    int32_t i = lo;
    int32_t j = hi;
    const int32_t pivot = key[list[lo + (hi - lo) / 2]];
    while (i <= j) {
      while (key[list[i]] < pivot) ++i;
      while (key[list[j]] > pivot) --j;
      if (i <= j) {
        std::swap(list[i], list[j]);
        ++i;
        --j;
      }
    }
    if (lo < j) sort_range(object, lo, j);
    if (i >= hi) return;
    lo = i;
  }
}

}  // namespace

void sort_faces(Object3D& object) {
  if (object.draw_count > 1) sort_range(object, 0, object.draw_count - 1);
}
