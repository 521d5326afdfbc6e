// What the player's files share: tick rendering and row raising (player_xmp.cpp), the real-time
// clocks (realtime.cpp) and the SDL audio output (sdl_audio.cpp). No SDL or libxmp here.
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
  // The song ended or looped with this tick before the demonstration's end (its finish row,
  // PlayerOptions::finish_position and finish_row, started): the run cannot finish. Set on one
  // tick of a playback.
  bool ends_song = false;
};

// Renders the next tick. A position jump asked for is applied where the current row ends.
Tick render_tick();
// For a tick that ends the song on a real-time clock's thread: reports it on standard error and
// requests the close, which the flow carries out at its next retrace wait or status read.
// (The virtual clock ends the run itself, on the flow's thread.)
void report_song_end_in_real_time();
// Headless: a helper thread mixes the later ticks of each row ahead of the virtual clock
// (with a second core). false: the clock mixes every tick itself, as tests compare.
extern bool player_mix_ahead;
// Stream position of the next tick's first sample.
int64_t next_tick_sample();
int mixing_rate();

// Raises a row that starts at stream sample start_sample: the keys of --keys due by then join
// the keyboard queue, the status moves to the row, and its sync commands go to the registered
// handler. With commands_only just the commands (a row kept until a handler was registered).
// false when the row has commands but no handler is registered yet: they were not raised.
bool raise_row(int64_t start_sample, int position, int pattern, int row, bool commands_only);
// The status the next query answers, and the registered handler (null before one is): the
// replay (replay.cpp) raises a trace's rows through them.
void store_status(int position, int row);
SyncHandler sync_handler();

// Real-time clocks: the audio device (when a backend opens one) or the system clock, and the
// timer thread that raises rows when they become audible.
bool realtime_open(std::string& driver, std::string& device, std::string& warning);
// Playback from stream sample from_sample on, whose first samples (the rest of a tick rendered
// on the virtual clock) are first_samples.
void realtime_start(int64_t from_sample = 0, const std::vector<int16_t>& first_samples = {});
void realtime_stop();
void realtime_close();
// Commands raised before a handler was registered are raised once it is.
void realtime_handler_registered();

// The audio output (SDL), which pulls samples through audio_fill on its own thread.
std::vector<std::string> audio_list_devices();
// Opens device (empty: the default) for 16-bit stereo at rate with a buffer of frames, paused.
// latency_ns: how long a sample takes from hand-over to the output until it is heard.
bool audio_open(const std::string& device, int rate, int frames, std::string& driver, std::string& device_name,
                int64_t& latency_ns, std::string& error);
void audio_start();
void audio_close();   // once it returns, audio_fill no longer runs

// The output's audio callback: fills frames sample frames, renders ahead as far as a negative
// picture offset needs, and schedules every row for the moment its first sample is heard.
void audio_fill(int16_t* out, int frames);
