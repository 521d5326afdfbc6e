// The music player: the platform component the program drives (libxmp underneath).
// demo/music.cpp and the scenes' music status (scenes/stage.cpp) call it; the scene tests link a
// scripted stand-in instead.
#pragma once
#include <cstdint>
#include <iterator>
#include <string>

// How samples are resampled to the mixing rate. Its names (--interpolation, the settings file,
// the set-up dialog, the start-up line) are in the enum's order.
enum class Interpolation { nearest, linear, spline };
inline constexpr const char* INTERPOLATION_NAMES[] = {"nearest", "linear", "spline"};
inline const char* interpolation_name(Interpolation mode) { return INTERPOLATION_NAMES[int(mode)]; }
// false for a name that is none of them.
inline bool parse_interpolation(const std::string& name, Interpolation& mode) {
  for (int i = 0; i < int(std::size(INTERPOLATION_NAMES)); ++i)
    if (name == INTERPOLATION_NAMES[i]) {
      mode = Interpolation(i);
      return true;
    }
  return false;
}

struct PlayerOptions {
  int rate = 44100;                // mixing rate in Hz (libxmp mixes 4000..49170)
  Interpolation interpolation = Interpolation::spline;
  std::string audio_device;        // empty: the default device
  int audio_buffer = 512;          // output buffer in sample frames, a power of two (real time only)
  bool no_sound = false;
  bool setup = false;              // run the interactive set-up
  std::string wav_path;            // headless: write the rendered music here
  bool for_video = false;          // headless: the music is also piped to a video capture
  // false: the program never asks for a position jump in this run (headless, no key "1" due,
  // no replay), so headless the mix-ahead helper renders the rows' first ticks too.
  bool jumps_possible = true;
  // The row (order position and row) the song must reach before it ends or loops: the end of
  // what the program plays. A song that ends or loops before it has started that row ends the
  // run through player_fatal (PLAYER_ERROR_SONG_END). finish_position < 0: any end is fine.
  int finish_position = -1, finish_row = 0;
};
extern PlayerOptions player_options;

inline constexpr int MIN_AUDIO_BUFFER = 128, MAX_AUDIO_BUFFER = 8192;
// --audio-buffer FRAMES: a power of two within the range; false with a message otherwise.
bool parse_audio_buffer(const std::string& text, int& frames, std::string& error);

using SyncHandler = void (*)(int command, int position, int row);

// Error codes of player_load and player_status, for player_fatal.
enum PlayerError {
  PLAYER_OK = 0,
  PLAYER_ERROR_FILE = 1,       // the module file cannot be read
  PLAYER_ERROR_FORMAT = 2,     // not a valid XM module
  PLAYER_ERROR_LOAD = 3,       // the playback library rejected the module
  PLAYER_ERROR_RATE = 4,       // mixing rate out of range
  PLAYER_ERROR_START = 5,      // playback could not start
  PLAYER_ERROR_STATE = 6,      // an operation in the wrong state (no module, not playing)
  PLAYER_ERROR_SONG_END = 7,   // the song ends or loops before the demonstration's end
};

void player_startup();
bool player_setup_dialog();        // true when completed, false when cancelled or not asked for
bool player_refresh_sync_available();
void player_init();                // ends the program through player_fatal on failure
void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma);
int player_load(const char* path); // 0 on success, else an error code for player_fatal
void player_play();                // playback from position 0, row 0; t = 0 headless
void player_set_sync_handler(SyncHandler handler);
void player_set_position(int position);   // from the next row on
// Headless: moves the virtual clock one quantum first. 0 on success.
int player_status(int& position, int& row);
void player_stop();
void player_free();
void player_close();
// Prints the player's error text for code on standard error and ends the program with 255.
[[noreturn]] void player_fatal(int code);

// --list-audio-devices: prints the output devices, one a line; returns the exit status.
int player_list_devices();

// Measurement probes (benchmarks), real time only. Called by the audio thread when a buffer of
// frames starting at stream sample first_sample is handed to the output device, and by the timer
// thread just before a row starting at start_sample raises its commands. Times: steady clock, ns.
extern void (*player_output_probe)(int64_t first_sample, int frames, int rate, int64_t handover_ns);
extern void (*player_row_probe)(int64_t start_sample, int64_t raise_ns);
// The latency the real-time clock counts for the open output after a hand-over (0 without one).
int64_t player_output_latency_ns();
