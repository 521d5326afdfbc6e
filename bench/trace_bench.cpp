// The trace's CRC-32 over one frame (64000 bytes, as every P line takes it): the project's own
// (carry-less folding where the processor has it), its portable tables alone (what the web page
// runs) and zlib's crc32(), in GB/s.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "machine/trace.h"

namespace {

std::vector<uint8_t> frame_bytes() {
  std::vector<uint8_t> bytes(64000);
  uint32_t state = 1;
  for (uint8_t& b : bytes) b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
  return bytes;
}

template <typename F>
void run_crc(benchmark::State& state, F crc) {
  const std::vector<uint8_t> bytes = frame_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(crc(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["GB_per_s"] =
      benchmark::Counter(double(bytes.size()) * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_crc32_own(benchmark::State& state) { run_crc(state, crc32_of); }
void BM_crc32_portable(benchmark::State& state) { run_crc(state, crc32_portable_of); }
void BM_crc32_zlib(benchmark::State& state) {
  run_crc(state, [](const uint8_t* p, size_t n) { return uint32_t(crc32(crc32(0L, Z_NULL, 0), p, uInt(n))); });
}

BENCHMARK(BM_crc32_own);
BENCHMARK(BM_crc32_portable);
BENCHMARK(BM_crc32_zlib);

}  // namespace
