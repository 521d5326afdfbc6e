// What the player's files share: tick rendering (player_xmp.cpp), the real-time clocks
// (realtime.cpp) and the audio output a backend registers (sdl_audio.cpp). No SDL or libxmp here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/xm_scan.h"

// One rendered tick: its samples (16-bit stereo, interleaved) and where it stands.
struct Tick {
  int64_t start_sample = 0;     // stream position of its first sample frame
  int frames = 0;
  const int16_t* samples = nullptr;
  bool row_start = false;       // the first tick of a row
  int position = 0, pattern = 0, row = 0;
};

// Renders the next tick. A position jump asked for is applied where the current row ends.
Tick render_tick();
// Stream position of the next tick's first sample.
int64_t next_tick_sample();
int mixing_rate();

// The W parameters of a row (channel order).
const std::vector<uint8_t>& row_commands(int pattern, int row);
// The status query's answer: the latest started row.
void store_status(int position, int row);
// The registered handler (null before player_set_sync_handler).
SyncHandler sync_handler();

// Real-time clocks: the audio device (when a backend opens one) or the system clock, and the
// timer thread that raises rows when they become audible.
bool realtime_open(std::string& driver, std::string& device, std::string& warning);
void realtime_start();
void realtime_stop();
void realtime_close();
// Commands raised before a handler was registered are raised once it is.
void realtime_handler_registered();

// An audio output that pulls samples on its own thread.
struct AudioBackend {
  std::vector<std::string> (*list_devices)();
  // Opens device (empty: the default) for 16-bit stereo at rate, paused. latency_ns: how long a
  // sample takes from hand-over to the output until it is heard.
  bool (*open)(const std::string& device, int rate, std::string& driver, std::string& device_name,
               int64_t& latency_ns, std::string& error);
  void (*start)();
  void (*close)();   // once it returns, audio_fill no longer runs
};
extern const AudioBackend* audio_backend;

// The backend's audio callback: fills frames sample frames, then schedules the rows that start
// in them at hand-over time plus their offset plus the device latency.
void audio_fill(int16_t* out, int frames);

int64_t steady_now_ns();
