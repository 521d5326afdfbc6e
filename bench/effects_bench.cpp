// The frame filters and the zoomer against their floors: a 64000-byte memory copy (what any pass
// over a frame pays) and a chain of dependent add-and-shift steps (what a pixel-by-pixel in-place
// recurrence pays), and against the filters' one-pixel-at-a-time forms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "effects/filters.h"
#include "effects/zoom.h"

namespace {

constexpr int FRAME = 64000;

std::vector<uint8_t> noise(int size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(size);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

void BM_memcpy_64000(benchmark::State& state) {
  std::vector<uint8_t> from = noise(FRAME, 1), to(FRAME);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), FRAME);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FRAME);
}

// The floor of a pixel-by-pixel recurrence: 63360 dependent steps c = (c + p) >> 2, the
// independent sums p loaded from memory.
void BM_add_shift_chain(benchmark::State& state) {
  std::vector<uint8_t> p = noise(FRAME, 6);
  for (auto _ : state) {
    uint32_t c = 0;
    for (int i = 320; i < 63680; ++i) c = (c + p[i]) >> 2;
    benchmark::DoNotOptimize(c);
  }
  state.SetItemsProcessed(state.iterations() * 63360);
}

template <void (*filter)(uint8_t*)>
void BM_filter(benchmark::State& state) {
  std::vector<uint8_t> frame = noise(FRAME, 2);
  for (auto _ : state) {
    filter(frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FRAME);
}

// The recurrence written literally: one add and shift per pixel on the carried left neighbour.
void naive_cross(uint8_t* f) {
  for (int i = 320; i <= 63679; ++i) f[i] = uint8_t((f[i - 1] + f[i + 1] + f[i - 320] + f[i + 320]) >> 2);
  std::memset(f, 0, 640);
  std::memset(f + 63360, 0, 640);
}

void naive_horizontal(uint8_t* f) {
  std::memset(f, 0, 320);
  for (int i = 320; i <= 63679; ++i) f[i] = uint8_t((f[i - 1] + f[i + 1]) >> 1);
  std::memset(f + 63680, 0, 320);
}

void BM_glow_title(benchmark::State& state) {
  std::vector<uint8_t> frame = noise(FRAME, 3), title = noise(320 * 81, 4);
  for (auto _ : state) {
    glow_title(title.data(), frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 79 * 320);
}

void BM_zoom_picture(benchmark::State& state) {
  init_zoom_tables();
  std::vector<uint8_t> source = noise(FRAME, 5), destination(FRAME);
  const int w = int(state.range(0)), h = int(state.range(1));
  for (auto _ : state) {
    zoom_picture(source.data(), destination.data(), w, h);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FRAME);
}

}  // namespace

BENCHMARK(BM_memcpy_64000);
BENCHMARK(BM_add_shift_chain);
BENCHMARK(BM_filter<blur_cross>)->Name("BM_blur_cross");
BENCHMARK(BM_filter<naive_cross>)->Name("BM_blur_cross_naive");
BENCHMARK(BM_filter<blur_horizontal>)->Name("BM_blur_horizontal");
BENCHMARK(BM_filter<naive_horizontal>)->Name("BM_blur_horizontal_naive");
BENCHMARK(BM_filter<blur_vertical>)->Name("BM_blur_vertical");
BENCHMARK(BM_glow_title);
BENCHMARK(BM_zoom_picture)->Args({320, 200})->Args({160, 100})->Args({37, 23});
