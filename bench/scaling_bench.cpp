// The software window's enlargement of one frame, sharp, without the CRT lines: whole factors
// (640x400, 960x600: the direct repeat), scale 3's window (960x720: whole columns, blended
// lines) and a size with blends on both axes (1100x700).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/mode13h.h"
#include "window/scaling.h"

namespace {

void BM_scale_picture(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  std::vector<uint32_t> picture(FRAME_BYTES);
  for (int i = 0; i < FRAME_BYTES; ++i) picture[size_t(i)] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  std::vector<uint32_t> out(size_t(w) * size_t(h));
  for (auto _ : state) {
    scale_picture(picture.data(), w, h, Scaling::sharp, false, out.data(), w);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}

BENCHMARK(BM_scale_picture)->ArgNames({"w", "h"})->Args({640, 400})->Args({960, 600})->Args({960, 720})->Args({1100, 700});

}  // namespace
