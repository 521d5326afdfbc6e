// Time of one render_object call for spheres of about 100, 1000 and 5000 faces with 1, 2, 4 and
// 8 threads, and of the span loop variants for spans of typical lengths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render3d/render.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"

namespace {

// A latitude-longitude sphere of radius 100 with `segments` x `rings` quads split into two
// triangles each (the pole rows are degenerate triangles, as a simple mesh exporter makes them).
void build_sphere(Object3D& o, int segments, int rings) {
  o.vertex_count = 0;
  for (int i = 0; i <= rings; ++i) {
    const double lat = M_PI * i / rings;
    for (int j = 0; j < segments; ++j) {
      const double lon = 2 * M_PI * j / segments;
      const double x = std::sin(lat) * std::cos(lon), y = -std::cos(lat),
                   z = std::sin(lat) * std::sin(lon);
      Vertex3D& v = o.vertices[o.vertex_count++];
      v.model_x = int32_t(std::lround(100 * x)) * 65536;
      v.model_y = int32_t(std::lround(100 * y)) * 65536;
      v.model_z = int32_t(std::lround(100 * z)) * 65536;
      v.normal_x = float(x);
      v.normal_y = float(y);
      v.normal_z = float(z);
    }
  }
  o.face_count = 0;
  auto at = [&](int i, int j) { return i * segments + j % segments; };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      Face3D& a = o.faces[o.face_count++];
      a.vertex_index[0] = at(i, j);
      a.vertex_index[1] = at(i + 1, j + 1);
      a.vertex_index[2] = at(i + 1, j);
      Face3D& b = o.faces[o.face_count++];
      b.vertex_index[0] = at(i, j);
      b.vertex_index[1] = at(i, j + 1);
      b.vertex_index[2] = at(i + 1, j + 1);
    }
  }
}

void BM_render_object(benchmark::State& state) {
  build_trig_tables();
  auto object = std::make_unique<Object3D>();
  std::vector<uint8_t> target(64000), texture(65536), palette(768);
  for (int i = 0; i < 65536; ++i) texture[i] = uint8_t((i >> 8) ^ i);
  object->render_target = target.data();
  object->texture = texture.data();
  object->texture_palette = palette.data();
  object->env_mapping = 1;
  object->draw_enabled = 1;
  object->distance.store(300);
  build_sphere(*object, int(state.range(0)), int(state.range(1)));
  pool_start(int(state.range(2)));
  int angle = 0;
  for (auto _ : state) {
    render_object(*object, angle, angle, angle, 160, 100);
    angle = angle >= 359 ? 0 : angle + 1;
    benchmark::DoNotOptimize(target.data());
  }
  state.counters["faces"] = object->face_count;
  pool_start(1);
}

// One span loop over 4096 spans of the given length with varied steps, as the rasteriser
// calls it; per span.
void BM_span(benchmark::State& state) {
  const SpanVariant variant = SpanVariant(state.range(0));
  const int32_t length = int32_t(state.range(1));
  if (!set_span_variant(variant)) {
    state.SkipWithError("the processor lacks this variant");
    for (auto _ : state) {
    }
    return;
  }
  std::vector<uint8_t> texture(65536), row(320 * 64);
  for (int i = 0; i < 65536; ++i) texture[i] = uint8_t(i * 7);
  uint32_t k = 0;
  for (auto _ : state) {
    for (int s = 0; s < 4096; ++s, ++k) {
      span_loop(row.data() + (k % 64) * 320 + (k % 7), texture.data(), k * 977u, k * 1231u, 300u + (k & 255),
                200u + (k & 127), length, 320 - int32_t(k % 7));
    }
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * 4096);
  state.SetLabel(span_variant_name(variant));
  set_span_variant(best_span_variant());
}

}  // namespace

// One hand-off of a batch of empty tasks to the pool and back: the fixed cost of each parallel
// stage of a frame.
void BM_pool_handoff(benchmark::State& state) {
  pool_start(int(state.range(0)));
  const int32_t tasks = int32_t(state.range(0)) * 2;
  for (auto _ : state) pool_for(tasks, [](int32_t i) { benchmark::DoNotOptimize(i); });
  pool_start(1);
}

BENCHMARK(BM_pool_handoff)->ArgName("threads")->Arg(2)->Arg(4)->Arg(8);
BENCHMARK(BM_render_object)
    ->ArgNames({"segments", "rings", "threads"})
    ->ArgsProduct({{10}, {5}, {1}})
    ->ArgsProduct({{25}, {20}, {1, 2, 4, 8}})
    ->ArgsProduct({{50}, {50}, {1, 2, 4, 8}});
BENCHMARK(BM_span)->ArgNames({"variant", "length"})->ArgsProduct({{0, 1, 2}, {3, 5, 8, 16, 40}});
