// How late the real-time retrace wait wakes after its retrace's start (an absolute-time sleep
// on the steady clock, no spin), and what the flow thread spends waiting.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "window/pacing.h"
#include "base/steady_time.h"
#include "machine/vga.h"
#include "machine/viewer.h"
#include "window/window_internal.h"

static void BM_RetraceWaitLateness(benchmark::State& state) {
  retrace_clock_start();
  wait_vertical_retrace();
  int64_t waits = 0, late_sum_ns = 0, late_max_ns = 0;
  for (auto _ : state) {
    wait_vertical_retrace();
    const int64_t back = steady_now_ns();
    // Against the start of the retrace the wait returned at.
    const int64_t late = back - steady_ns_of_play(retrace_start_ns(retrace_clock_index(), retrace_clock_epoch()));
    ++waits;
    late_sum_ns += late;
    late_max_ns = std::max(late_max_ns, late);
  }
  state.counters["late_mean_us"] = waits > 0 ? double(late_sum_ns) / double(waits) / 1000 : 0;
  state.counters["late_max_us"] = double(late_max_ns) / 1000;
}
BENCHMARK(BM_RetraceWaitLateness)->Iterations(700)->UseRealTime()->Unit(benchmark::kMillisecond);
