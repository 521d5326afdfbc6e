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

}  // namespace

BENCHMARK(BM_compose)->ArgsProduct({{0, 2, 4, 8}, {0, 1, 2}})->ArgNames({"threads", "pass"});
