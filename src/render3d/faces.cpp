// Back-face selection and the depth ordering of the selected faces.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "render3d/render.h"
#include "render3d/thread_pool.h"

namespace {

// Selection stays on one thread: it reads the vertices projection has just written on this
// one, and sharing it out cost more in moving them between cores than it saved (measured).
template <bool MAP>
void select(Object3D& object) {
  object.draw_count = 0;
  for (int32_t f = 0; f < object.face_count; ++f) {
    Face3D& face = object.faces[f];
    if constexpr (MAP) map_face(object, face);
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

}  // namespace

void select_faces(Object3D& object) { select<false>(object); }

void select_mapped_faces(Object3D& object) {
  if (object.env_mapping == 1) {
    select<true>(object);
  } else {
    select<false>(object);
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
Keyed keyed_ahead[MAX_FACES];   // sort_faces_alone's, beside the flow's

// One partition step of the quicksort on keyed[lo..hi]: the left part is lo .. j, the right
// part i .. hi (either may be empty).
template <Keyed* keyed>
inline void partition(int32_t lo, int32_t hi, int32_t& i, int32_t& j) {
  i = lo;
  j = hi;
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
}

// Hoare quicksort of keyed[lo..hi] by key; recursion into the left part only, the right part
// loops.  The exchanges decide the final order of equal keys.
template <Keyed* keyed>
void sort_range(int32_t lo, int32_t hi) {
  for (;;) {
    int32_t i, j;
    partition<keyed>(lo, hi, i, j);
    if (lo < j) sort_range<keyed>(lo, j);
    if (i >= hi) return;
    lo = i;
  }
}

// The list to sort from the object's selected faces, and the sorted faces back into its list.
template <Keyed* keyed>
void gather_keys(const Object3D& object) {
  const int32_t n = object.draw_count;
  for (int32_t p = 0; p < n; ++p) keyed[p] = {object.depth_key[object.draw_list[p]], object.draw_list[p]};
}
template <Keyed* keyed>
void scatter_faces(Object3D& object) {
  const int32_t n = object.draw_count;
  for (int32_t p = 0; p < n; ++p) object.draw_list[p] = keyed[p].face;
}

// Ranges left to sort after the first partitions; disjoint, so they sort independently and in
// any order to exactly the result of one recursive pass.
struct Range {
  int32_t lo, hi;
};
constexpr int SPLIT_DEPTH = 4;
constexpr int32_t MIN_SPLIT = 256;  // smaller ranges are not split further
constexpr int32_t MIN_PARALLEL_SORT = 1024;
// sort_faces_alone shares its sort with one more thread: two levels of partitions leave four
// ranges.
constexpr int32_t MIN_SHARED_SORT = 256;
constexpr int SHARED_SORT_DEPTH = 2;
struct Ranges {
  Range range[1 << SPLIT_DEPTH];
  int count = 0;
};
Ranges pending, pending_ahead;

template <Keyed* keyed>
void split_range(Ranges& ranges, int32_t lo, int32_t hi, int depth) {
  if (depth == 0 || hi - lo < MIN_SPLIT) {
    ranges.range[ranges.count++] = {lo, hi};
    return;
  }
  int32_t i, j;
  partition<keyed>(lo, hi, i, j);
  if (lo < j) split_range<keyed>(ranges, lo, j, depth - 1);
  if (i < hi) split_range<keyed>(ranges, i, hi, depth - 1);
}

// The ranges of keyed[0 .. n-1] left after `depth` levels of partitions, largest first, so that
// the last ones to finish are small.
template <Keyed* keyed>
void split_ranges(Ranges& ranges, int32_t n, int depth) {
  ranges.count = 0;
  split_range<keyed>(ranges, 0, n - 1, depth);
  std::sort(ranges.range, ranges.range + ranges.count,
            [](const Range& a, const Range& b) { return a.hi - a.lo > b.hi - b.lo; });
}

}  // namespace

void sort_faces(Object3D& object) {
  const int32_t n = object.draw_count;
  if (n <= 1) return;
  const int threads = pool_threads();
  const bool parallel = threads > 1 && n >= MIN_PARALLEL_SORT;
  if (parallel) pool_wake(threads);  // the workers wake while the keys are gathered and split
  gather_keys<keyed>(object);
  if (!parallel) {
    sort_range<keyed>(0, n - 1);
  } else {
    int depth = 1;
    while ((1 << depth) < 2 * threads && depth < SPLIT_DEPTH) ++depth;
    split_ranges<keyed>(pending, n, depth);
    pool_for(pending.count, [](int32_t r) { sort_range<keyed>(pending.range[r].lo, pending.range[r].hi); });
  }
  scatter_faces<keyed>(object);
}

void sort_faces_alone(Object3D& object, ShareRanges share) {
  const int32_t n = object.draw_count;
  if (n <= 1) return;
  gather_keys<keyed_ahead>(object);
  if (n < MIN_SHARED_SORT) {
    sort_range<keyed_ahead>(0, n - 1);
  } else {
    split_ranges<keyed_ahead>(pending_ahead, n, SHARED_SORT_DEPTH);
    share(pending_ahead.count,
          [](int32_t r) { sort_range<keyed_ahead>(pending_ahead.range[r].lo, pending_ahead.range[r].hi); });
  }
  scatter_faces<keyed_ahead>(object);
}
