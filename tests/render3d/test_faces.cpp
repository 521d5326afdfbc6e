// Back-face selection, depth keys and the order the quicksort leaves.
#include <gtest/gtest.h>

#include <vector>

#include "render3d/render.h"
#include "render_fixture.h"

namespace {

// Places vertex i at a screen position and view depth directly (selection reads only those).
void put(TestObject& t, int i, int32_t sx, int32_t sy, int32_t vz = 0) {
  if (t->vertex_count <= i) t->vertex_count = i + 1;
  t->vertices[i].screen_x = sx;
  t->vertices[i].screen_y = sy;
  t->vertices[i].view_z = vz;
}

std::vector<int32_t> list_of(const Object3D& o) {
  return std::vector<int32_t>(o.draw_list, o.draw_list + o.draw_count);
}

TEST(SelectFaces, KeepsOnlyCounterClockwiseFaces) {
  TestObject t;
  put(t, 0, 10, 10, 5);
  put(t, 1, 10, 20, 6);   // A (10,10) -> B (10,20) -> C (20,10): counter-clockwise on screen
  put(t, 2, 20, 10, 7);
  put(t, 3, 30, 30);      // on the line through vertices 0 and 4: edge-on
  put(t, 4, 20, 20);
  t.add_face(0, 1, 2);    // selected
  t.add_face(0, 2, 1);    // clockwise: dropped
  t.add_face(0, 4, 3);    // zero area: dropped
  t.add_face(1, 2, 0);    // same winding as face 0: selected
  t->draw_list[2] = 77;   // stale entries beyond the count stay untouched
  select_faces(*t);
  EXPECT_EQ(list_of(*t), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(t->depth_key[0], 18);
  EXPECT_EQ(t->depth_key[3], 18);
  EXPECT_EQ(t->draw_list[2], 77);
}

TEST(SelectFaces, CrossProductWrapsIn32Bits) {
  // cross = bx * cy here.  65536 * 32768 = 2^31 wraps to INT32_MIN: drawn although the true
  // value is positive; 65536 * 65536 wraps to 0 and 70000 * 70000 to 605032704: dropped;
  // -70000 * 70000 wraps to -605032704: drawn.
  struct Case {
    int32_t bx, cy;
    int32_t draw_count;
  } const cases[] = {{70000, 70000, 0}, {-70000, 70000, 1}, {65536, 32768, 1}, {65536, 65536, 0}};
  for (const Case& c : cases) {
    TestObject t;
    put(t, 0, 0, 0);
    put(t, 1, c.bx, 0);
    put(t, 2, 0, c.cy);
    t.add_face(0, 1, 2);
    select_faces(*t);
    EXPECT_EQ(t->draw_count, c.draw_count) << c.bx << "," << c.cy;
  }
}

// Runs the sort on faces whose keys are given in list order.
std::vector<int32_t> sorted(const std::vector<int32_t>& keys) {
  TestObject t;
  for (size_t i = 0; i < keys.size(); ++i) {
    t->draw_list[i] = int32_t(i);
    t->depth_key[i] = keys[i];
  }
  t->draw_count = int32_t(keys.size());
  t->draw_list[keys.size()] = 999;  // a stale entry must not take part
  t->depth_key[999 % MAX_FACES] = -1000;
  sort_faces(*t);
  EXPECT_EQ(t->draw_list[keys.size()], 999);
  return list_of(*t);
}

TEST(SortFaces, OrdersByAscendingKeyWithTheExchangesOfTheQuicksort) {
  struct Case {
    std::vector<int32_t> keys, order;
  } const cases[] = {
      {{30, 10}, {1, 0}},
      {{42}, {0}},
      {{1, 2, 3}, {0, 1, 2}},
      // Hand-traced: pivot 5 at position 2; exchanges (0,4), (2,3); then the left part 0..2
      // with pivot 3 exchanges (0,2); the right part 3..4 exchanges its two equal keys.
      {{5, 3, 5, 3, 5}, {3, 1, 4, 0, 2}},
      // All equal: (0,3), (1,2), then each half exchanges its pair.
      {{7, 7, 7, 7}, {2, 3, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(sorted(c.keys), c.order);
}

TEST(SortFaces, LargeInputEndsSorted) {
  std::vector<int32_t> keys(5000);
  uint32_t seed = 12345;
  for (int32_t& k : keys) {
    seed = seed * 1103515245u + 12345u;
    k = int32_t(seed >> 16) % 50 - 25;  // many equal keys
  }
  TestObject t;
  for (int i = 0; i < 5000; ++i) {
    t->draw_list[i] = i;
    t->depth_key[i] = keys[i];
  }
  t->draw_count = 5000;
  sort_faces(*t);
  std::vector<bool> seen(5000, false);
  for (int p = 0; p < 5000; ++p) {
    seen[t->draw_list[p]] = true;
    if (p > 0) {
      ASSERT_LE(keys[t->draw_list[p - 1]], keys[t->draw_list[p]]);
    }
  }
  for (bool s : seen) ASSERT_TRUE(s);
}

// The sort beside the flow's, with its ranges sorted in any order (here last first), leaves
// exactly the order of the one-pass sort, equal keys included.
TEST(SortFaces, SharedRangesGiveTheOnePassOrder) {
  for (int32_t n : {2, 255, 256, 700, 3000}) {
    TestObject one, shared;
    uint32_t seed = uint32_t(n);
    for (int32_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      one->draw_list[i] = shared->draw_list[i] = n - 1 - i;
      one->depth_key[i] = shared->depth_key[i] = int32_t(seed >> 16) % 40;
    }
    one->draw_count = shared->draw_count = n;
    sort_faces(*one);
    sort_faces_alone(*shared, [](int32_t count, void (*sort_range)(int32_t)) {
      for (int32_t r = count - 1; r >= 0; --r) sort_range(r);
    });
    EXPECT_EQ(list_of(*shared), list_of(*one)) << n;
  }
}

}  // namespace
