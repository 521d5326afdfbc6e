// How late the real-time retrace wait wakes after its retrace's start (an absolute-time sleep
// on the steady clock, no spin), and what the flow thread spends waiting.
#include <benchmark/benchmark.h>

#include "display/vga.h"
#include "display/window_internal.h"

static void BM_RetraceWaitLateness(benchmark::State& state) {
  retrace_clock_start();
  wait_vertical_retrace();
  const RetraceLateness before = retrace_clock_lateness();
  for (auto _ : state) wait_vertical_retrace();
  const RetraceLateness after = retrace_clock_lateness();
  const double waits = double(after.waits - before.waits);
  state.counters["late_mean_us"] = waits > 0 ? (after.mean_ns * double(after.waits) - before.mean_ns * double(before.waits)) / waits / 1000 : 0;
  state.counters["late_max_us"] = double(after.max_ns) / 1000;
}
BENCHMARK(BM_RetraceWaitLateness)->Iterations(700)->UseRealTime()->Unit(benchmark::kMillisecond);
