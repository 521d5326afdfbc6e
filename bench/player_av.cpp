// A/V error in real time: for every row, the time between the moment the player raises its sync
// commands and the moment its first sample reaches the output device (the hand-over of the
// buffer holding it, plus the sample's offset in that buffer). SDL's dummy and disk drivers stand
// in for a sound card. Counters: median and maximum of the error's magnitude, in milliseconds.
// The pause variants pause for 2 s after 1.5 s of play and count the rows heard after the resume.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "display/steady_time.h"
#include "display/vclock.h"
#include "display/viewer.h"
#include "player/player.h"
#include "xm/xm_writer.h"

namespace {

struct Buffer {
  int64_t first, frames, rate, ns;
};
struct Row {
  int64_t sample, ns;
};
std::mutex mutex;
std::vector<Buffer> buffers;
std::vector<Row> rows;

void on_output(int64_t first, int frames, int rate, int64_t ns) {
  std::lock_guard<std::mutex> lock(mutex);
  buffers.push_back({first, frames, rate, ns});
}
void on_row(int64_t sample, int64_t ns) {
  std::lock_guard<std::mutex> lock(mutex);
  rows.push_back({sample, ns});
}
void on_sync(int, int, int) {}

std::string write_song() {
  xm::Module m;
  m.channels = 4;
  m.speed = 2;
  m.bpm = 200;   // rows of 25 ms
  m.patterns.emplace_back(64, 4);
  m.orders = {0};
  xm::Instrument ins;
  ins.sample.data.resize(800);
  for (size_t i = 0; i < ins.sample.data.size(); ++i) ins.sample.data[i] = int16_t(8000 * std::sin(double(i) * 0.0785));
  ins.sample.loop_type = 1;
  ins.sample.loop_length = 800;
  m.instruments.push_back(ins);
  for (int r = 0; r < 64; ++r) {
    m.patterns[0].at(r, 1).effect = xm::EFFECT_W;
    m.patterns[0].at(r, 1).param = uint8_t(r);
    if (r % 8 == 0) {
      m.patterns[0].at(r, 0).note = 49;
      m.patterns[0].at(r, 0).instrument = 1;
    }
  }
  const std::string path = (std::filesystem::temp_directory_path() / "retrace_bench_av.xm").string();
  xm::save_module(m, path);
  return path;
}

void av_error(benchmark::State& state, const char* driver, bool pause) {
  // Listing the devices also brings the SDL output into this program (it registers itself).
  player_list_devices();
  setenv("SDL_AUDIODRIVER", driver, 1);
  const std::string disk_file = (std::filesystem::temp_directory_path() / "retrace_bench_av.raw").string();
  setenv("SDL_DISKAUDIOFILE", disk_file.c_str(), 1);
  const std::string song = write_song();
  std::vector<double> errors_ms;
  for (auto _ : state) {
    buffers.clear();
    rows.clear();
    headless = false;
    player_options = PlayerOptions{};
    player_output_probe = on_output;
    player_row_probe = on_row;
    player_startup();
    player_init();
    if (player_load(song.c_str()) != 0) {
      state.SkipWithError("cannot load the module");
      return;
    }
    player_play();
    player_set_sync_handler(on_sync);
    int64_t resumed_ns = 0;
    if (pause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      viewer_set_paused(true);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      resumed_ns = steady_now_ns();
      viewer_set_paused(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(3));
    }
    player_stop();
    player_free();
    player_close();
    player_output_probe = nullptr;
    player_row_probe = nullptr;
    for (const Row& r : rows) {
      auto b = std::find_if(buffers.begin(), buffers.end(),
                            [&](const Buffer& x) { return r.sample >= x.first && r.sample < x.first + x.frames; });
      if (b == buffers.end() || b->ns < resumed_ns) continue;
      const double out_ns = double(b->ns) + double(r.sample - b->first) * 1e9 / double(b->rate);
      errors_ms.push_back(std::abs(double(r.ns) - out_ns) / 1e6);
    }
  }
  std::filesystem::remove(song);
  std::filesystem::remove(disk_file);
  if (errors_ms.empty()) {
    state.SkipWithError("no audio device: no rows were measured");
    return;
  }
  std::sort(errors_ms.begin(), errors_ms.end());
  state.counters["rows"] = double(errors_ms.size());
  state.counters["median_ms"] = errors_ms[errors_ms.size() / 2];
  state.counters["max_ms"] = errors_ms.back();
}

}  // namespace

BENCHMARK_CAPTURE(av_error, dummy, "dummy", false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(av_error, disk, "disk", false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(av_error, dummy_after_pause, "dummy", true)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(av_error, disk_after_pause, "disk", true)->Iterations(1)->Unit(benchmark::kMillisecond);
