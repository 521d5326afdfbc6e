// The scenes' frame composition passes (64000-byte frames, the loops of scenes/toolkit.cpp) on
// the calling thread against the
// same pass split into row bands over the thread pool, each followed by a read of the whole
// result on the calling thread (as the next pass or the presentation does), so that the
// cost of bringing the bands back from the workers' caches is counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "effects/saturate.h"
#include "render3d/thread_pool.h"

// As in scenes/toolkit.cpp: the loops vectorised at -O2 too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

constexpr int FRAME = 64000;

std::vector<uint8_t> noise(uint32_t seed, int zero_percent) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(FRAME);
  for (uint8_t& b : v) b = int(rng() % 100) < zero_percent ? 0 : uint8_t(rng());
  return v;
}

uint32_t read_all(const uint8_t* f) {
  uint32_t sum = 0;
  for (int i = 0; i < FRAME; ++i) sum += f[i];
  return sum;
}

void overlay_band(uint8_t* dst, const uint8_t* src, int from, int to) {
  for (int i = from; i < to; ++i) dst[i] = src[i] != 0 ? src[i] : dst[i];
}

// range(0): 0 for the calling thread alone, else the threads of the pool (one band each).
// range(1): 0 overlay, 1 saturated add, 2 copy.
void BM_compose(benchmark::State& state) {
  const int threads = int(state.range(0));
  const int pass = int(state.range(1));
  pool_start(threads > 0 ? threads : 1);
  std::vector<uint8_t> dst = noise(1, 0), src = noise(2, 60);
  uint32_t sum = 0;
  for (auto _ : state) {
    if (threads == 0) {
      if (pass == 0) overlay_band(dst.data(), src.data(), 0, FRAME);
      else if (pass == 1) add_saturated(dst.data(), src.data(), FRAME);
      else std::memcpy(dst.data(), src.data(), FRAME);
    } else {
      pool_for(threads, [&](int32_t band) {
        const int from = FRAME / threads * band / 320 * 320;
        const int to = band + 1 == threads ? FRAME : FRAME / threads * (band + 1) / 320 * 320;
        if (pass == 0) overlay_band(dst.data(), src.data(), from, to);
        else if (pass == 1) add_saturated(dst.data() + from, src.data() + from, to - from);
        else std::memcpy(dst.data() + from, src.data() + from, size_t(to - from));
      });
    }
    sum += read_all(dst.data());
    benchmark::DoNotOptimize(sum);
  }
  pool_start(1);
  state.SetBytesProcessed(state.iterations() * FRAME);
}

// The zoomer's sampling of a 160 x 100 window (a gather per pixel), on the calling thread or
// in row bands over the pool; the source rows are formed first, in order.
void zoom_rows(const uint8_t* source, uint8_t* destination, const int32_t* column, const int32_t* source_row,
               int from, int to) {
  for (int r = from; r < to; ++r) {
    uint8_t* out = destination + 320 * r;
    const int32_t base = 320 * source_row[r];
    for (int c = 0; c < 319; ++c) out[c] = source[base + column[c]];
    out[319] = source[base + column[319]];
  }
}

void BM_zoom_split(benchmark::State& state) {
  const int threads = int(state.range(0));
  pool_start(threads > 0 ? threads : 1);
  std::vector<uint8_t> src = noise(3, 0), dst(FRAME);
  int32_t column[320], source_row[200];
  double sx = 0, sy = 0;
  for (int c = 0; c < 320; ++c) column[c] = int32_t(80 + (sx += 0.5));
  for (int r = 0; r < 200; ++r) source_row[r] = int32_t(50 + (sy += 0.5));
  uint32_t sum = 0;
  for (auto _ : state) {
    if (threads == 0) zoom_rows(src.data(), dst.data(), column, source_row, 0, 200);
    else
      pool_for(threads, [&](int32_t band) {
        zoom_rows(src.data(), dst.data(), column, source_row, 200 * band / threads, 200 * (band + 1) / threads);
      });
    sum += read_all(dst.data());
    benchmark::DoNotOptimize(sum);
  }
  pool_start(1);
}

}  // namespace

BENCHMARK(BM_zoom_split)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->ArgName("threads");
BENCHMARK(BM_compose)->ArgsProduct({{0, 2, 4, 8}, {0, 1, 2}})->ArgNames({"threads", "pass"});
