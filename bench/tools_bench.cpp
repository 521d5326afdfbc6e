// png2pcx's true-colour mapping onto the built-in palette, per pixel: the mapping the tool uses
// against comparing every pixel with all 256 colours, on pictures of noise (every
// pixel another colour), of a smooth gradient (like a photograph) and of flat areas (like a
// drawing), 1000x1000 pixels (the scan) and 4000x4000 (the tool's mapping; the scan would take
// 16 times as long as at 1000).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "content/palette.h"
#include "tool/palette_map.h"

namespace {

std::vector<uint8_t> picture(int kind, int side) {
  std::vector<uint8_t> rgb(size_t(side) * side * 3);
  std::mt19937 rng(7);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &rgb[(size_t(y) * side + x) * 3];
      if (kind == 0) {
        p[0] = uint8_t(rng()), p[1] = uint8_t(rng()), p[2] = uint8_t(rng());
      } else if (kind == 1) {
        p[0] = uint8_t(x * 255 / side), p[1] = uint8_t(y * 255 / side), p[2] = uint8_t((x + y) * 127 / side);
      } else {
        const int block = (x / 50) * 31 + (y / 50) * 17;
        p[0] = uint8_t(block * 13), p[1] = uint8_t(block * 7), p[2] = uint8_t(block * 3);
      }
    }
  return rgb;
}

// Every pixel against all 256 colours, the first of the nearest kept.
std::vector<uint8_t> map_by_scanning(const std::vector<uint8_t>& rgb, const Palette8& palette) {
  std::vector<uint8_t> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) {
    int best = 0;
    long best_distance = -1;
    for (int c = 0; c < 256; ++c) {
      const long dr = long(rgb[3 * i]) - palette[3 * c];
      const long dg = long(rgb[3 * i + 1]) - palette[3 * c + 1];
      const long db = long(rgb[3 * i + 2]) - palette[3 * c + 2];
      const long d = dr * dr + dg * dg + db * db;
      if (best_distance < 0 || d < best_distance) best = c, best_distance = d;
    }
    out[i] = uint8_t(best);
  }
  return out;
}

template <std::vector<uint8_t> (*map)(const std::vector<uint8_t>&, const Palette8&)>
void BM_map(benchmark::State& state) {
  const int side = int(state.range(1));
  const std::vector<uint8_t> rgb = picture(int(state.range(0)), side);
  for (auto _ : state) {
    std::vector<uint8_t> out = map(rgb, main_palette());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * side * side);
  state.SetLabel(state.range(0) == 0 ? "noise" : state.range(0) == 1 ? "gradient" : "flat areas");
}

BENCHMARK_TEMPLATE(BM_map, map_by_scanning)->ArgsProduct({{0, 1, 2}, {1000}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_map, map_to_palette)->ArgsProduct({{0, 1, 2}, {1000, 4000}})->Unit(benchmark::kMillisecond);

}  // namespace
