// The parallel and wide paths against the single-thread portable one: every thread count and
// span loop must give the same pixels, lists and edge tables, frame after frame.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "render3d/render.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"
#include "render_fixture.h"

namespace {

std::vector<SpanVariant> supported_variants() {
  std::vector<SpanVariant> v;
  for (SpanVariant s : {SpanVariant::portable, SpanVariant::avx2, SpanVariant::avx512})
    if (span_variant_supported(s)) v.push_back(s);
  return v;
}

// Restores one thread and the best span loop after each test.
class Parallel : public ::testing::Test {
 protected:
  void TearDown() override {
    pool_start(1);
    set_span_variant(best_span_variant());
  }
};

void fill_texture(TestObject& o, uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint8_t& t : o.texture) t = uint8_t(rng());
}

void expect_same_object(const Object3D& a, const Object3D& b, const char* what) {
  EXPECT_EQ(0, std::memcmp(a.render_target, b.render_target, 64000)) << what;
  EXPECT_EQ(a.draw_count, b.draw_count) << what;
  EXPECT_EQ(0, std::memcmp(a.draw_list, b.draw_list, sizeof(int32_t) * size_t(a.draw_count))) << what;
  EXPECT_EQ(0, std::memcmp(a.depth_key, b.depth_key, sizeof a.depth_key)) << what;
  EXPECT_EQ(0, std::memcmp(a.edge_first_x, b.edge_first_x, sizeof a.edge_first_x)) << what;
  EXPECT_EQ(0, std::memcmp(a.edge_second_x, b.edge_second_x, sizeof a.edge_second_x)) << what;
  EXPECT_EQ(0, std::memcmp(a.edge_first_u, b.edge_first_u, sizeof a.edge_first_u)) << what;
  EXPECT_EQ(0, std::memcmp(a.edge_first_v, b.edge_first_v, sizeof a.edge_first_v)) << what;
  EXPECT_EQ(0, std::memcmp(a.edge_second_u, b.edge_second_u, sizeof a.edge_second_u)) << what;
  EXPECT_EQ(0, std::memcmp(a.edge_second_v, b.edge_second_v, sizeof a.edge_second_v)) << what;
}

TEST_F(Parallel, SpanLoopsWriteWhatThePortableOneWrites) {
  std::vector<uint8_t> texture(65536);  // exactly the texture: a read past it is a fault
  std::mt19937 rng(7);
  for (uint8_t& t : texture) t = uint8_t(rng());
  for (SpanVariant variant : supported_variants()) {
    ASSERT_TRUE(set_span_variant(variant));
    for (int trial = 0; trial < 3000; ++trial) {
      const int32_t count = 1 + int32_t(rng() % 48);
      // The rest of the row: the span's own length, a few bytes more, or plenty.
      const int32_t room = count + int32_t(std::vector<int>{0, 3, 7, 8, 300}[trial % 5]);
      // Steps from small to wrapping; starts anywhere in 32 bits.
      const uint32_t u = rng(), v = rng();
      const uint32_t du = trial % 3 == 0 ? rng() : rng() % 2048 - 1024, dv = trial % 4 == 0 ? rng() : rng() % 2048 - 1024;
      std::vector<uint8_t> want(size_t(room), 0xA5), got(size_t(room), 0xA5);
      span_portable(want.data(), texture.data(), u, v, du, dv, count, room);
      span_loop(got.data(), texture.data(), u, v, du, dv, count, room);
      ASSERT_EQ(want, got) << span_variant_name(variant) << " count " << count << " room " << room;
    }
  }
}

TEST(SpanVariants, NamesAndProcessorCheck) {
  SpanVariant v{};
  EXPECT_TRUE(parse_span_variant("avx2", v));
  EXPECT_EQ(v, SpanVariant::avx2);
  EXPECT_FALSE(parse_span_variant("sse", v));
  EXPECT_TRUE(span_variant_supported(SpanVariant::portable));
  EXPECT_TRUE(span_variant_supported(best_span_variant()));
  for (SpanVariant s : {SpanVariant::avx2, SpanVariant::avx512}) {
    if (span_variant_supported(s)) continue;
    const SpanVariant before = current_span_variant();
    EXPECT_FALSE(set_span_variant(s)) << "a variant the processor lacks is refused";
    EXPECT_EQ(before, current_span_variant());
  }
}

// Triangles straight into the draw list, with corners on screen, far off it, on x = 4095 (the
// value that marks an empty edge table row, so that rows read u, v left by earlier triangles),
// behind the viewer, and with wrapping coordinates.
void random_triangles(TestObject& o, std::mt19937& rng, int faces) {
  auto coordinate = [&](int limit) -> int32_t {
    switch (rng() % 10) {
      case 0: return int32_t(rng());               // anywhere in 32 bits
      case 1: return 4095;
      case 2: return int32_t(rng() % 20000) - 10000;
      default: return int32_t(rng() % (limit + 40)) - 20;
    }
  };
  o->vertex_count = 3 * faces;
  o->face_count = faces;
  for (int f = 0; f < faces; ++f) {
    Face3D& face = o->faces[f];
    for (int k = 0; k < 3; ++k) {
      Vertex3D& v = o->vertices[3 * f + k];
      v.screen_x = coordinate(320);
      v.screen_y = coordinate(200);
      v.in_front = rng() % 50 != 0;
      face.vertex_index[k] = 3 * f + k;
      face.tex_uv[2 * k] = uint8_t(rng());
      face.tex_uv[2 * k + 1] = uint8_t(rng());
    }
    o->draw_list[f] = f;
  }
  o->draw_count = faces;
}

TEST_F(Parallel, RowBandsDrawWhatOnePassDraws) {
  for (SpanVariant variant : supported_variants()) {
    for (int threads : {2, 3, 8}) {
      TestObject one, many;
      fill_texture(one, 1);
      fill_texture(many, 1);
      std::mt19937 rng_one(threads), rng_many(threads);
      // Several frames in a row: the edge tables carry values from frame to frame.
      for (int frame = 0; frame < 6; ++frame) {
        const int faces = frame == 0 ? 20 : 300 * frame;  // three corners of its own each
        random_triangles(one, rng_one, faces);
        random_triangles(many, rng_many, faces);
        pool_start(1);
        set_span_variant(SpanVariant::portable);
        draw_faces(*one);
        pool_start(threads);
        set_span_variant(variant);
        draw_faces(*many);
        expect_same_object(*one, *many, span_variant_name(variant));
      }
    }
  }
}

// A random object: vertices near and far (some behind the viewer at this distance), faces on
// random corners, many of them with equal depth keys.
void random_object(TestObject& o, uint32_t seed, int vertices, int faces) {
  std::mt19937 rng(seed);
  fill_texture(o, seed);
  for (int i = 0; i < vertices; ++i) {
    const int spread = i % 7 == 0 ? 2000 : 150;
    const float nx = float(int(rng() % 200) - 100) / 100.f, ny = float(int(rng() % 200) - 100) / 100.f;
    o.add_vertex(int32_t(rng() % (2 * spread)) - spread, int32_t(rng() % (2 * spread)) - spread,
                 int32_t(rng() % 60) - 30, nx, ny, 0.5f);
  }
  for (int f = 0; f < faces; ++f)
    o.add_face(int(rng() % uint32_t(vertices)), int(rng() % uint32_t(vertices)), int(rng() % uint32_t(vertices)));
  o->distance.store(300);
}

TEST_F(Parallel, WholeRendersMatchOneThread) {
  for (int threads : {2, 5, 8}) {
    TestObject one, many;
    random_object(one, 11, 3000, 5000);
    random_object(many, 11, 3000, 5000);
    for (int frame = 0; frame < 8; ++frame) {
      const int angle = 37 * frame;
      pool_start(1);
      render_object(*one, angle, 2 * angle, 359 - angle, 160 + frame, 100 - frame);
      pool_start(threads);
      render_object(*many, angle, 2 * angle, 359 - angle, 160 + frame, 100 - frame);
      expect_same_object(*one, *many, "render_object");
      for (int f = 0; f < one->face_count; ++f)
        ASSERT_EQ(0, std::memcmp(one->faces[f].tex_uv, many->faces[f].tex_uv, 6)) << "face " << f;
    }
  }
}

TEST_F(Parallel, SortWithManyEqualKeysMatchesOneThread) {
  for (int32_t n : {2, 600, 1500, 5000}) {
    for (int32_t key_range : {1, 5, 1000, 1 << 30}) {
      TestObject one, many;
      std::mt19937 rng(uint32_t(n + key_range));
      for (int32_t p = 0; p < n; ++p) {
        const int32_t face = int32_t(rng() % 5000);
        one->draw_list[p] = many->draw_list[p] = face;
        one->depth_key[face] = many->depth_key[face] = int32_t(rng() % uint32_t(key_range)) - key_range / 2;
      }
      one->draw_count = many->draw_count = n;
      pool_start(1);
      sort_faces(*one);
      pool_start(6);
      sort_faces(*many);
      ASSERT_EQ(0, std::memcmp(one->draw_list, many->draw_list, sizeof(int32_t) * size_t(n)))
          << n << " faces, keys in " << key_range;
    }
  }
}

TEST(ThreadPool, EveryTaskRunsOnceAndTheCountFollowsPoolStart) {
  pool_start(4);
  EXPECT_EQ(4, pool_threads());
  for (int32_t count : {1, 2, 7, 1000}) {
    std::vector<int> runs(size_t(count), 0);
    for (int round = 0; round < 50; ++round) pool_for(count, [&](int32_t i) { ++runs[size_t(i)]; });
    for (int r : runs) ASSERT_EQ(50, r);
  }
  pool_start(1);
  EXPECT_EQ(1, pool_threads());
  EXPECT_GE(default_thread_count(), 1);
  EXPECT_LE(default_thread_count(), 8);
}

// Between batches, and after a wake-up that no batch follows, the workers sleep: a pause costs
// next to no processor time, and the batch after it still reaches every task.
TEST(ThreadPool, IdleWorkersSleep) {
  pool_start(8);
  const auto process_cpu_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
  };
  std::vector<int> runs(64, 0);
  for (bool wake : {false, true}) {
    pool_for(64, [&](int32_t i) { ++runs[size_t(i)]; });
    if (wake) pool_wake(8);
    const double before = process_cpu_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Seven workers spinning through the pause would take 1400 ms.
    EXPECT_LT(process_cpu_ms() - before, 100.0) << (wake ? "after a wake-up" : "after a batch");
  }
  // The sleeping workers wake, one waking the next, and take part again.
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  pool_for(64, [&](int32_t i) {
    ++runs[size_t(i)];
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (std::this_thread::get_id() != caller) ++elsewhere;
  });
  for (int r : runs) ASSERT_EQ(3, r);
  EXPECT_GT(elsewhere.load(), 0);
  pool_start(1);
}

// Batches that follow long pauses (a flow paced by a clock) run on the calling thread alone;
// once they come close together again the workers take part.
TEST(ThreadPool, PausedFlowRunsOnTheCaller) {
  pool_start(4);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0};
  auto batch = [&] {
    pool_for(8, [&](int32_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (std::this_thread::get_id() != caller) ++elsewhere;
    });
  };
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (i == 3) elsewhere = 0;  // the first pauses only show the pacing
    batch();
  }
  EXPECT_EQ(0, elsewhere.load()) << "paced batches";
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) batch();
  EXPECT_GT(elsewhere.load(), 0) << "close batches";
  pool_start(1);
}

}  // namespace
