// The whole demonstration: how much faster than real time a headless run is (in this process
// and as the built program), the peak resident memory of a headless run, and the processor
// time the real-time mode takes per second of wall time (needs an X display: run under
// xvfb-run; it skips without one). The built program also runs plainly, with a trace and with a
// frame dump, each with 1, 2, 4 and 8 threads for the frame work, with wall and processor time. The
// seeks: how long a seek in the window takes to land (a jump to the last scene, seeks by 5 s and
// 30 s).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/demo_run.h"
#include "render3d/thread_pool.h"

namespace {

bench_run::InProcess in_process;

// Headless in this process, no capture: the demonstration's duration over the wall time.
void BM_whole_run_in_process(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(in_process.wall_s);
  state.counters["demo_s"] = in_process.virtual_s;
  state.counters["speed_x"] = in_process.virtual_s / in_process.wall_s;
}

// The built program, headless, no capture: start-up and loading included; peak memory.
void BM_whole_run_program(benchmark::State& state) {
  bench_run::Child c;
  for (auto _ : state) {
    c = bench_run::run_child({"--headless"});
    state.SetIterationTime(c.wall_s);
  }
  if (c.status != 0) state.SkipWithError(("exit status " + std::to_string(c.status)).c_str());
  state.counters["speed_x"] = in_process.virtual_s / c.wall_s;
  state.counters["max_rss_MB"] = double(c.max_rss_kb) / 1024.0;
}

// A jump to the last scene as the window makes it: start-up and loading again, then the
// fast-forward on the virtual clock to position 20 (the program, headless, with --start).
void BM_seek_last_scene(benchmark::State& state) {
  bench_run::Child c;
  for (auto _ : state) {
    c = bench_run::run_child({"--headless", "--start", "p20", "--end", "p20r1"});
    state.SetIterationTime(c.wall_s);
  }
  if (c.status != 0) state.SkipWithError(("exit status " + std::to_string(c.status)).c_str());
}

// A seek by time as the window makes it (Shift+Right 5 s, Ctrl+Right 30 s from the beginning):
// start-up and loading again, then the fast-forward to that time, landing as --start does. A
// seek lands after a fast-forward from the beginning to its target, so a seek of 5 s later in
// the run costs what a seek to that later time costs.
void BM_seek_time(benchmark::State& state) {
  const std::string to = std::to_string(state.range(0));
  bench_run::Child c;
  for (auto _ : state) {
    c = bench_run::run_child({"--headless", "--start", to, "--end", to + ".05"});
    state.SetIterationTime(c.wall_s);
  }
  if (c.status != 0) state.SkipWithError(("exit status " + std::to_string(c.status)).c_str());
}

// The built program, headless, plainly, with --trace or with --dump-frames /dev/null, with this
// many threads for the frame work. Wall and processor time are each the least of the runs:
// other load on the machine only ever adds to them.
enum RunKind { PLAIN, TRACE, DUMP };
const char* const KIND_NAMES[] = {"plain", "trace", "dump"};
struct Best {
  double wall_s = 0, cpu_s = 0;
};
Best best_of[3][MAX_POOL_THREADS + 1];

void BM_whole_run_threads(benchmark::State& state) {
  const auto kind = RunKind(state.range(0));
  const int threads = int(state.range(1));
  std::vector<std::string> args = {"--headless", "--threads", std::to_string(threads)};
  if (kind == TRACE) args.insert(args.end(), {"--trace", RETRACE_BINARY_DIR "/bench_whole_run.trace"});
  if (kind == DUMP) args.insert(args.end(), {"--dump-frames", "/dev/null"});
  state.SetLabel(KIND_NAMES[kind]);
  Best best;
  int status = 0;
  for (auto _ : state) {
    const bench_run::Child run = bench_run::run_child(args);
    state.SetIterationTime(run.wall_s);
    if (run.status != 0) status = run.status;
    if (best.wall_s == 0 || run.wall_s < best.wall_s) best.wall_s = run.wall_s;
    if (best.cpu_s == 0 || run.cpu_s < best.cpu_s) best.cpu_s = run.cpu_s;
  }
  if (kind == TRACE) std::remove(RETRACE_BINARY_DIR "/bench_whole_run.trace");
  if (status != 0) state.SkipWithError(("exit status " + std::to_string(status)).c_str());
  best_of[kind][threads] = best;
  state.counters["best_s"] = best.wall_s;
  state.counters["cpu_s"] = best.cpu_s;
  state.counters["speed_x"] = in_process.virtual_s / best.wall_s;
  state.counters["cpu_percent_of_core"] = 100.0 * best.cpu_s / best.wall_s;
  // What the trace or the dump adds to a plain run's wall time (1.10: ten per cent more).
  const Best& plain = best_of[PLAIN][threads];
  if (kind != PLAIN && plain.wall_s > 0) state.counters["wall_over_plain"] = best.wall_s / plain.wall_s;
  // Processor time against one thread's, and the part of the one-thread time that the threads
  // do not shorten, from Amdahl's law: (t_N / t_1 - 1/N) / (1 - 1/N).
  const Best& one = best_of[kind][1];
  if (threads > 1 && one.wall_s > 0) {
    const double n = threads;
    state.counters["speedup"] = one.wall_s / best.wall_s;
    state.counters["cpu_over_1_thread"] = best.cpu_s / one.cpu_s;
    state.counters["serial_share"] = (best.wall_s / one.wall_s - 1 / n) / (1 - 1 / n);
  }
}

// Real time with a window and the dummy audio driver for about 20 s, ended by an Esc from
// --keys: processor time (user + system) of the program over its wall time. Under Xvfb SDL's
// renderer is OpenGL on Mesa's software rasteriser (llvmpipe), whose threads are counted too.
void BM_realtime_cpu(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("no X display (run under xvfb-run -a)");
    for (auto _ : state) {
    }
    return;
  }
  bench_run::Child c;
  for (auto _ : state) {
    c = bench_run::run_child({"--keys", "27@20"}, {"SDL_AUDIODRIVER=dummy"}, 40);
    state.SetIterationTime(c.wall_s);
  }
  if (c.status != 255) state.SkipWithError(("exit status " + std::to_string(c.status)).c_str());
  state.counters["wall_s"] = c.wall_s;
  state.counters["cpu_percent_of_core"] = 100.0 * c.cpu_s / c.wall_s;
  state.counters["max_rss_MB"] = double(c.max_rss_kb) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  pool_start(default_thread_count());
  in_process = bench_run::run_in_process();
  if (in_process.status != 0) {
    std::fprintf(stderr, "bench_whole_run: the headless run ended with status %d\n%s\n", in_process.status,
                 in_process.console.c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("whole_run/in_process", BM_whole_run_in_process)
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("whole_run/program", BM_whole_run_program)
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("seek/last_scene", BM_seek_last_scene)
      ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("seek/time", BM_seek_time)
      ->ArgName("seconds")->Arg(5)->Arg(30)
      ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("whole_run/program", BM_whole_run_threads)
      ->ArgNames({"kind", "threads"})->ArgsProduct({{PLAIN, TRACE, DUMP}, {1, 2, 4, 8}})
      ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("realtime/cpu", BM_realtime_cpu)
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
