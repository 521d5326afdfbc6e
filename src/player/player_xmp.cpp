// The music player over libxmp: loading (through the effect-W reader), tick-by-tick playback,
// position jumps at row boundaries, the status, the headless virtual clock and the fatal report.
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "display/console.h"
#include "display/program_end.h"
#include "display/vclock.h"
#include "player/player_internal.h"
#include "player/audio_tap.h"
#include "player/wav_file.h"

PlayerOptions player_options;
void (*player_output_probe)(int64_t, int, int, int64_t) = nullptr;
void (*player_row_probe)(int64_t, int64_t) = nullptr;

namespace {

enum class State { off, initialised, loaded, playing };

xmp_context context = nullptr;
State state = State::off;
XmScan scan;
std::string error_detail;
std::string driver_name, device_name;
bool realtime_running = false;

std::atomic<SyncHandler> handler{nullptr};
std::atomic<uint32_t> status_word{0};      // position << 16 | row
std::atomic<int> pending_jump{-1};

int rate = 44100;
int64_t rendered = 0;                      // sample frames rendered so far
// The tick rendered last, to tell whether the next one starts a row.
struct LastTick {
  bool valid = false;
  int frame = 0, speed = 0, position = 0, pattern = 0, row = 0;
} last;

// Headless.
int64_t t_start = 0;
bool wav_failed = false;

constexpr int MIN_RATE = 4000, MAX_RATE = 49170;   // what libxmp mixes

bool next_tick_starts_row() {
  if (!last.valid) return true;
  const int delay = xm_pattern_delay(scan, last.pattern, last.row);
  return last.frame + 1 >= last.speed * (1 + delay);
}

void store_status(int position, int row) {
  status_word.store(uint32_t(position & 0xffff) << 16 | uint32_t(row & 0xffff));
}

// How far the song has come: the order position and the row within its pattern, against the
// song's length.
double song_progress() {
  if (scan.song_length <= 0) return 0;
  const uint32_t word = status_word.load();
  const size_t position = word >> 16;
  const int row = int(word & 0xffff);
  size_t rows = 0;
  if (position < scan.orders.size() && scan.orders[position] < scan.patterns.size())
    rows = scan.patterns[scan.orders[position]].size();
  const double within = rows > 0 ? double(row) / double(rows) : 0;
  return (double(position) + within) / scan.song_length;
}

// The music hook of the virtual clock: renders every tick that has started by new_t and raises
// the rows among them, each after the keys due by its start.
void advance_music(int64_t, int64_t new_t) {
  const int64_t t = new_t - t_start;
  while (quanta_reached_sample(t, rendered, rate)) {
    const Tick tick = render_tick();
    wav_append(tick.samples, tick.frames);
    audio_tap_add(tick.samples, tick.frames);
    if (tick.row_start) raise_row(tick.start_sample, tick.position, tick.pattern, tick.row, false);
  }
  audio_tap_release(samples_before_quanta(t, rate));
}

void finish_wav() {
  if (!wav_active()) return;
  if (!wav_finish(samples_before_quanta(vclock_now() - t_start, rate))) wav_failed = true;
}

// At the program's end: a WAV that playback did not complete is discarded, a failed one turns
// the status into 255.
int on_program_end(int status) {
  if (wav_active()) {
    if (status == 0) finish_wav();
    else wav_discard();
  }
  return wav_failed ? 255 : status;
}

const char* error_text(int code) {
  switch (code) {
    case PLAYER_ERROR_FILE: return "cannot read the module";
    case PLAYER_ERROR_FORMAT: return "not a valid XM module";
    case PLAYER_ERROR_LOAD: return "cannot load the module";
    case PLAYER_ERROR_RATE: return "unsupported mixing rate";
    case PLAYER_ERROR_START: return "cannot start playback";
    case PLAYER_ERROR_STATE: return "the player is not playing";
    default: return "unknown error";
  }
}

int fail(int code, const std::string& detail) {
  error_detail = detail;
  return code;
}

}  // namespace

// --- shared with the clocks ---

Tick render_tick() {
  const int jump = pending_jump.load();
  if (jump >= 0 && next_tick_starts_row()) {
    int expected = jump;
    if (pending_jump.compare_exchange_strong(expected, -1)) {
      // libxmp repositions only when the position asked for differs from the one it plays, and
      // would go on with the next row of the current one. So for the current position (other
      // than 0, which libxmp always restarts) it is first moved to row 0 of position 0 without
      // playing it; the jump then takes the same path as any other. A position past the end
      // is ignored.
      // (Only when position 0 holds a pattern: libxmp has none to set a row in otherwise.)
      if (last.valid && jump == last.position && jump != 0) {
        xmp_set_position(context, 0);
        if (!scan.orders.empty() && scan.orders[0] < scan.patterns.size()) xmp_set_row(context, 0);
      }
      xmp_set_position(context, jump);
    }
  }
  Tick tick;
  tick.start_sample = rendered;
  xmp_frame_info info;
  if (xmp_play_frame(context) == 0) {
    xmp_get_frame_info(context, &info);
    tick.frames = info.buffer_size / 4;
    tick.samples = static_cast<const int16_t*>(info.buffer);
    tick.row_start = info.frame == 0;
    tick.position = info.pos;
    tick.pattern = info.pattern;
    tick.row = info.row;
    last = {true, info.frame, info.speed, info.pos, info.pattern, info.row};
  }
  if (tick.frames <= 0) {
    // The library stopped: go on with silence so that every clock keeps moving.
    static const int16_t silence[2 * MAX_RATE / 20] = {};
    tick.frames = rate / 50;
    tick.samples = silence;
    tick.row_start = false;
  }
  rendered += tick.frames;
  return tick;
}

int64_t next_tick_sample() { return rendered; }
int mixing_rate() { return rate; }

bool raise_row(int64_t start_sample, int position, int pattern, int row, bool commands_only) {
  if (!commands_only) {
    vclock_inject_keys_by_sample(start_sample, rate);
    store_status(position, row);
  }
  const std::vector<uint8_t>& commands = xm_sync_commands(scan, pattern, row);
  const SyncHandler h = handler.load();
  if (!h) return commands.empty();
  for (uint8_t command : commands) h(command, position, row);
  return true;
}

// --- the player operations ---

void player_startup() {
  state = State::off;
  error_detail.clear();
}

bool player_refresh_sync_available() { return true; }

void player_init() {
  rate = player_options.rate;
  if (rate < MIN_RATE || rate > MAX_RATE) {
    error_detail = "mixing rate " + std::to_string(rate) + " Hz is outside " + std::to_string(MIN_RATE) +
                   ".." + std::to_string(MAX_RATE) + " Hz";
    player_fatal(PLAYER_ERROR_RATE);
  }
  if (!context) context = xmp_create_context();
  if (!context) {
    error_detail = "out of memory";
    player_fatal(PLAYER_ERROR_START);
  }
  if (headless) {
    driver_name = "retrace virtual clock";
    device_name = player_options.wav_path.empty() ? "rendered in memory" : "rendered to " + player_options.wav_path;
  } else {
    std::string warning;
    if (!realtime_open(driver_name, device_name, warning))
      console_print_error("retrace: " + warning + ": playing silently on the system clock\n");
  }
  state = State::initialised;
}

void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma) {
  driver = driver_name;
  card = device_name;
  port = irq = dma = 0;
}

int player_load(const char* path) {
  if (state == State::off || !context) return fail(PLAYER_ERROR_STATE, "the player is not initialised");
  FILE* in = std::fopen(path, "rb");
  if (!in) return fail(PLAYER_ERROR_FILE, std::string("cannot open \"") + path + "\": " + std::strerror(errno));
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool read_failed = std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  if (read_failed)
    return fail(PLAYER_ERROR_FILE, std::string("cannot read \"") + path + "\": " + std::strerror(read_errno));
  std::string error;
  if (!xm_scan(bytes.data(), bytes.size(), scan, error))
    return fail(PLAYER_ERROR_FORMAT, std::string("\"") + path + "\": " + error);
  if (state == State::loaded) xmp_release_module(context);
  const int result = xmp_load_module_from_memory(context, scan.silenced.data(), long(scan.silenced.size()));
  if (result != 0) {
    state = State::initialised;
    return fail(PLAYER_ERROR_LOAD, std::string("\"") + path + "\": the XM module is damaged (libxmp error " +
                                       std::to_string(-result) + ")");
  }
  scan.silenced = std::vector<uint8_t>();
  state = State::loaded;
  return 0;
}

void player_play() {
  if (state != State::loaded) {
    error_detail = "no module is loaded";
    player_fatal(PLAYER_ERROR_STATE);
  }
  // Signed 16-bit stereo, the format the WAV file and the audio output take.
  if (xmp_start_player(context, rate, 0) != 0) {
    error_detail = "libxmp cannot play at " + std::to_string(rate) + " Hz";
    player_fatal(PLAYER_ERROR_START);
  }
  static const int interpolation[] = {XMP_INTERP_NEAREST, XMP_INTERP_LINEAR, XMP_INTERP_SPLINE};
  xmp_set_player(context, XMP_PLAYER_INTERP, interpolation[std::clamp(player_options.interpolation, 0, 2)]);
  rendered = 0;
  audio_tap_reset();
  wav_failed = false;
  last = LastTick{};
  pending_jump.store(-1);
  store_status(0, 0);
  state = State::playing;
  if (headless) {
    t_start = vclock_now();
    if (!player_options.wav_path.empty()) {
      if (!wav_open(player_options.wav_path, rate)) {
        error_detail = "cannot create \"" + player_options.wav_path + ".part\"";
        player_fatal(PLAYER_ERROR_START);
      }
      set_end_hook(END_MUSIC_FILE, on_program_end);
    }
    vclock_music_hook = advance_music;
    vclock_music_progress = song_progress;
  } else {
    realtime_start();
    realtime_running = true;
  }
}

void player_set_sync_handler(SyncHandler h) {
  handler.store(h);
  if (realtime_running) realtime_handler_registered();
}

void player_set_position(int position) {
  if (position >= 0) pending_jump.store(position);
}

int player_status(int& position, int& row) {
  if (state != State::playing) return fail(PLAYER_ERROR_STATE, "the status was asked while nothing plays");
  if (headless) vclock_advance(vclock_now() + 1);
  const uint32_t word = status_word.load();
  position = int(word >> 16);
  row = int(word & 0xffff);
  return 0;
}

void player_stop() {
  if (state != State::playing) return;
  if (headless) {
    vclock_music_hook = nullptr;
    vclock_music_progress = nullptr;
    finish_wav();
    if (!wav_failed) set_end_hook(END_MUSIC_FILE, nullptr);
  } else if (realtime_running) {
    realtime_stop();
    realtime_running = false;
  }
  xmp_end_player(context);
  state = State::loaded;
}

void player_free() {
  if (state != State::loaded) return;
  xmp_release_module(context);
  scan = XmScan{};
  state = State::initialised;
}

void player_close() {
  player_stop();
  player_free();
  if (!headless) realtime_close();
  if (context) xmp_free_context(context);
  context = nullptr;
  handler.store(nullptr);
  state = State::off;
}

void player_fatal(int code) {
  std::string text = std::string("retrace: music player: ") + error_text(code);
  if (!error_detail.empty()) text += ": " + error_detail;
  wav_discard();
  player_close();
  console_print_error(text + "\n");
  end_program(255);
}
