// A/V error in real time: for every row, the time between the moment the player raises its sync
// commands and the moment it should: its first sample's arrival at the output device (the
// hand-over of the buffer holding it, plus the sample's place in that buffer), plus the latency
// the player counts for the driver, plus the picture offset. SDL's dummy and disk drivers stand
// in for a sound card; each runs with buffers of 256, 512 and 2048 frames and offsets of -100, 0
// and 100 ms. Counters: median and maximum of the error's magnitude, in milliseconds.
// The pause variants pause for 2 s after 1.5 s of play and count the rows heard after the resume,
// their times on the play clock (the pause taken out; 512-frame buffers, the same offsets).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "machine/av_offset.h"
#include "base/steady_time.h"
#include "machine/vclock.h"
#include "machine/viewer.h"
#include "player/player.h"
#include "support/av_probe.h"
#include "xm/xm_writer.h"

namespace {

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
    headless = false;
    player_options = PlayerOptions{};
    player_options.audio_buffer = int(state.range(0));
    set_av_offset_ms(int(state.range(1)));
    av_probe::start();
    player_startup();
    player_init();
    if (player_load(song.c_str()) != 0) {
      state.SkipWithError("cannot load the module");
      return;
    }
    const int64_t expected_ns = player_output_latency_ns() + av_offset_ns();
    player_play();
    player_set_sync_handler(on_sync);
    int64_t paused_ns = 0, resumed_ns = 0;
    if (pause) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      paused_ns = steady_now_ns();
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
    av_probe::stop();
    // On the play clock: a moment after the resume is the pause's length earlier. (A row raised
    // before the pause, as a negative offset does, may be heard after it.)
    const auto play_ns = [&](double ns) { return ns >= double(resumed_ns) ? ns - double(resumed_ns - paused_ns) : ns; };
    for (const av_probe::Raised& r : av_probe::raised) {
      double out_ns = 0;
      if (!av_probe::reached_output_ns(r.sample, out_ns) || out_ns < double(resumed_ns)) continue;
      errors_ms.push_back(std::abs(play_ns(double(r.ns)) - play_ns(out_ns) - double(expected_ns)) / 1e6);
    }
  }
  set_av_offset_ms(0);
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

// Arguments: buffer size in frames, picture offset in ms.
void buffers_and_offsets(benchmark::internal::Benchmark* b) {
  b->ArgNames({"buffer", "offset_ms"})->ArgsProduct({{256, 512, 2048}, {-100, 0, 100}});
  b->Iterations(1)->Unit(benchmark::kMillisecond);
}

void offsets_after_pause(benchmark::internal::Benchmark* b) {
  b->ArgNames({"buffer", "offset_ms"})->ArgsProduct({{512}, {-100, 0, 100}});
  b->Iterations(1)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(av_error, dummy, "dummy", false)->Apply(buffers_and_offsets);
BENCHMARK_CAPTURE(av_error, disk, "disk", false)->Apply(buffers_and_offsets);
BENCHMARK_CAPTURE(av_error, dummy_after_pause, "dummy", true)->Apply(offsets_after_pause);
BENCHMARK_CAPTURE(av_error, disk_after_pause, "disk", true)->Apply(offsets_after_pause);
