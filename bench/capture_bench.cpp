// The video capture of the whole demonstration, per output: the wall time of the built program
// recording it, split into the demonstration alone (no capture) and what the capture adds,
// against the bound: the ffmpeg program alone encoding the same frames and music from files
// with the same settings (for a .mp4 the one process that codes pictures and music), best of
// three each. Needs ffmpeg; the frames come from a first .avi recording, which
// decodes to exactly the frames the program sends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/demo_run.h"
#include "capture/ffmpeg_args.h"
#include "capture/process.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Output {
  const char* name;
  const char* file;
  std::vector<std::string> options;
  int scale;
};
const Output outputs[] = {
    {"avi", "v.avi", {}, 1},
    {"mkv_scale1", "v1.mkv", {"--scale", "1"}, 1},
    {"mkv_scale3", "v3.mkv", {"--scale", "3"}, 3},
    {"mp4_default", "v.mp4", {}, 3},
};

constexpr int RUNS = 3;
fs::path work;
double demo_s = 0, alone_s = 0;
std::string ffmpeg;

// Runs a command (argv[0] a path), output to /dev/null; wall seconds, or -1 when it failed.
double run_command(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int64_t start = bench_run::now_ns();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double wall = double(bench_run::now_ns() - start) * 1e-9;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -1;
}

const char* pixel_format(EncodeInput input) {
  return input == EncodeInput::indices ? "pal8" : input == EncodeInput::bgr0 ? "bgr0" : "rgb24";
}

EncodeJob job_for(const Output& o) {
  CaptureOptions options;
  options.video_path = (work / o.file).string();
  options.scale = o.scale;
  EncodeJob job;
  job.format = video_format_of(options.video_path);
  job.layout = capture_layout(options);
  job.video_input = (work / ("frames." + std::string(pixel_format(encode_input(job))))).string();
  job.audio_input = (work / "music.s16").string();
  return job;
}

// ffmpeg alone with the capture's settings, from the files. Enlarged RGB pictures (a .mp4's)
// would take tens of gigabytes: ffmpeg gets the 320x200 screen and enlarges it first (the same
// pixels).
std::vector<std::string> bound_args(const Output& o) {
  const EncodeJob job = job_for(o);
  std::vector<std::string> args = ffmpeg_capture_args(ffmpeg, job, (work / ("bound-" + std::string(o.file))).string());
  if (encode_input(job) != EncodeInput::rgb24 || job.layout.picture_width == 320) return args;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-s") args[i + 1] = "320x200";
    if (args[i] == "-vf")
      args[i + 1] = "scale=" + std::to_string(job.layout.picture_width) + ":" +
                    std::to_string(job.layout.picture_height) + ":flags=neighbor," + args[i + 1];
  }
  return args;
}

void BM_capture(benchmark::State& state, const Output* o) {
  double wall = 0, bound = 0;
  for (auto _ : state) {
    // Best of RUNS each, the program and ffmpeg alone in turn, so that both see the same load.
    for (int run = 0; run < RUNS; ++run) {
      std::vector<std::string> args{"--headless", "--video", (work / o->file).string()};
      args.insert(args.end(), o->options.begin(), o->options.end());
      const bench_run::Child c = bench_run::run_child(args);
      if (c.status != 0) {
        state.SkipWithError(("exit status " + std::to_string(c.status)).c_str());
        return;
      }
      const double alone = run_command(bound_args(*o));
      if (alone < 0) {
        state.SkipWithError("ffmpeg alone failed");
        return;
      }
      wall = run == 0 ? c.wall_s : std::min(wall, c.wall_s);
      bound = run == 0 ? alone : std::min(bound, alone);
    }
    state.SetIterationTime(wall);
  }
  state.counters["speed_x"] = demo_s / wall;
  state.counters["demo_alone_s"] = alone_s;
  state.counters["capture_adds_s"] = wall - alone_s;
  state.counters["ffmpeg_alone_s"] = bound;
  state.counters["ratio_to_bound"] = wall / bound;
  state.counters["file_MB"] = double(fs::file_size(work / o->file)) / 1e6;
  std::printf("%-12s %6.1f s  (demonstration alone %5.1f s)  ffmpeg alone %6.1f s  ratio %.3f  %5.1fx real time\n",
              o->name, wall, alone_s, bound, wall / bound, demo_s / wall);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ffmpeg = find_program("ffmpeg");
  if (ffmpeg.empty()) {
    std::fprintf(stderr, "bench_capture: needs the ffmpeg program\n");
    return 1;
  }
  char dir_template[] = "/tmp/retrace-bench-capture-XXXXXX";
  if (!mkdtemp(dir_template)) return 1;
  work = dir_template;
  const bench_run::Child plain = bench_run::run_child({"--headless", "--wav", (work / "w.wav").string()});
  alone_s = plain.wall_s;
  // The demonstration's length is that of its music.
  demo_s = double(fs::file_size(work / "w.wav") - 44) / 4.0 / 44100.0;
  // The frames and music exactly as the program sends them, from a lossless recording.
  const bench_run::Child first = bench_run::run_child({"--headless", "--video", (work / "first.avi").string()});
  const std::string avi = (work / "first.avi").string();
  bool made = plain.status == 0 && first.status == 0;
  for (const char* pixels : {"pal8", "rgb24", "bgr0"})
    made = made && run_command({ffmpeg, "-v", "error", "-i", avi, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", pixels,
                                (work / ("frames." + std::string(pixels))).string()}) >= 0;
  if (!made ||
      run_command({ffmpeg, "-v", "error", "-i", avi, "-map", "0:a", "-f", "s16le", (work / "music.s16").string()}) < 0) {
    std::fprintf(stderr, "bench_capture: the first recording failed\n");
    return 1;
  }
  for (const Output& o : outputs)
    benchmark::RegisterBenchmark((std::string("capture/") + o.name).c_str(), BM_capture, &o)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(work);
  return 0;
}
