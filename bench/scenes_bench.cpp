// The cost of one frame's work in each of the 21 scenes: the time from the return of one
// present_frame to the entry of the next (composition, rendering, effects, the music status
// read), over one whole headless run of the built-in content in this process. Each scene is
// reported as one benchmark whose iterations are its frames; the counters hold the median and
// the 99th percentile in microseconds. RETRACE_THREADS sets the threads of the frame work
// (default: as the program's --threads), so that runs with 1 and N threads can be compared.
// Last, how long the run took to reach the last scene: what a seek there fast-forwards.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/demo_run.h"
#include "machine/running_scene.h"
#include "render3d/thread_pool.h"

namespace {

constexpr int SCENES = 21;

std::vector<double> frame_ns[SCENES + 1];   // by scene number, 1..21
int64_t left_at = -1;                       // when present_frame last returned
int64_t first_frame_at[SCENES + 1] = {};    // when each scene's first frame work began

void probe(bool entering) {
  const int64_t now = bench_run::now_ns();
  const int scene = current_scene.load(std::memory_order_relaxed);
  if (entering) {
    if (left_at >= 0 && scene >= 1 && scene <= SCENES) {
      if (frame_ns[scene].empty()) first_frame_at[scene] = left_at;
      frame_ns[scene].push_back(double(now - left_at));
    }
  } else {
    left_at = now;
  }
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

void BM_scene_frame(benchmark::State& state, int scene) {
  const std::vector<double>& v = frame_ns[scene];
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(v[i++ % v.size()] * 1e-9);
  state.counters["median_us"] = percentile(v, 0.5) * 1e-3;
  state.counters["p99_us"] = percentile(v, 0.99) * 1e-3;
  state.counters["frames"] = double(v.size());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const char* threads_env = std::getenv("RETRACE_THREADS");
  const int threads = threads_env && *threads_env ? std::atoi(threads_env) : default_thread_count();
  pool_start(threads);
  std::printf("frame work on %d thread(s)\n", pool_threads());
  present_probe = probe;
  const int64_t run_start = bench_run::now_ns();
  const bench_run::InProcess run = bench_run::run_in_process();
  present_probe = nullptr;
  if (run.status != 0) {
    std::fprintf(stderr, "bench_scenes: the headless run ended with status %d\n%s\n", run.status,
                 run.console.c_str());
    return 1;
  }
  int worst = 0;
  double worst_median = -1;
  for (int s = 1; s <= SCENES; ++s) {
    if (frame_ns[s].empty()) continue;
    char name[32];
    std::snprintf(name, sizeof name, "scene_frame/%02d", s);
    benchmark::RegisterBenchmark(name, BM_scene_frame, s)
        ->UseManualTime()
        ->Iterations(int64_t(frame_ns[s].size()))
        ->Unit(benchmark::kMicrosecond);
    const double m = percentile(frame_ns[s], 0.5);
    if (m > worst_median) {
      worst_median = m;
      worst = s;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("worst scene by median frame work: scene %02d, %.3f ms (goal: under 1 ms)\n", worst,
              worst_median * 1e-6);
  for (int s = 1; s <= SCENES; ++s)
    if (frame_ns[s].empty()) std::printf("scene %02d presented no frame\n", s);
  // What a seek to the last scene waits for: every frame before it, fast-forwarded.
  if (!frame_ns[SCENES].empty())
    std::printf("fast-forward to scene %02d: %.3f s (the run: %.3f s)\n", SCENES,
                double(first_frame_at[SCENES] - run_start) * 1e-9, run.wall_s);
  return 0;
}
