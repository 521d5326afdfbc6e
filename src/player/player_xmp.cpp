// The music player over libxmp: loading (through the effect-W reader), tick-by-tick playback,
// position jumps at row boundaries, the status, the headless virtual clock and the fatal report.
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "base/word_wait.h"
#include "base/console.h"
#include "machine/flow_sync.h"
#include "machine/music_clock.h"
#include "machine/platform.h"
#include "machine/replay_seam.h"
#include "machine/trace.h"
#include "machine/program_end.h"
#include "machine/vclock.h"
#include "machine/viewer.h"
#include "player/module_file.h"
#include "player/player_internal.h"
#include "player/audio_tap.h"
#include "player/wav_file.h"

PlayerOptions player_options;
void (*player_output_probe)(int64_t, int, int, int64_t) = nullptr;
void (*player_row_probe)(int64_t, int64_t) = nullptr;
bool player_mix_ahead = true;

namespace {

enum class State { off, initialised, loaded, playing };

xmp_context context = nullptr;
State state = State::off;
XmScan scan;
std::string error_detail;
std::string driver_name, device_name;
bool mixing = false;   // the music is mixed (headless, or a device plays it)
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

// On the virtual clock (headless, or a window run fast-forwarding).
int64_t t_start = 0;
bool wav_failed = false;
bool virtual_running = false;
// The music clock's advance while the music plays on the virtual clock: the module's music, or a
// replay's trace once it drives the run; null otherwise.
void (*music_advance)(int64_t old_t, int64_t new_t) = nullptr;
int64_t wav_origin_sample = 0;            // the WAV starts at this stream sample
std::vector<int16_t> last_tick_samples;   // the tick rendered last while fast-forwarding
int64_t last_tick_start = 0;

bool on_virtual_clock() { return headless || fast_forward_active(); }
int64_t taken = 0;                         // sample frames the virtual clock has taken so far

constexpr int MIN_RATE = 4000, MAX_RATE = 49170;   // what libxmp mixes

bool next_tick_starts_row() {
  if (!last.valid) return true;
  const int delay = xm_pattern_delay(scan, last.pattern, last.row);
  return last.frame + 1 >= last.speed * (1 + delay);
}

// --- The song's end ---
// The program's end comes when its finish row (player_options.finish_position and finish_row;
// the row, or a row after it in a later position) starts. A song that ends, or loops (libxmp
// counts a loop when playback comes back to a row it has played, at the restart position or
// through a jump back), before that can never get there: the tick on which that shows is flagged
// (Tick::ends_song) and the run ends there with a report. Jumps the program asks for
// (set_music_position) are no loop of the song: libxmp leaves its loop count alone when it is
// repositioned, and a count on the tick a jump lands on would not be taken as one either.
struct SongWatch {
  bool end_reached = false;       // a row at or past the demonstration's end has started
  bool flagged = false;           // a tick was flagged: the report's record below is complete
  int loops = 0;                  // libxmp's loop count as far as it is accounted for
  bool looped = false;            // false: playback stopped
  int from_position = 0, from_row = 0, to_position = 0, to_row = 0;
};
SongWatch song_watch;

// Called for every tick rendered, before `last` moves on to it. played: libxmp played the tick
// (false: it stopped); jumped: a position jump the program asked for was applied just before it.
void watch_song_end(Tick& tick, bool played, int loop_count, bool jumped) {
  SongWatch& w = song_watch;
  const bool looped = played && loop_count != w.loops;
  if (played) w.loops = loop_count;
  if (player_options.finish_position < 0) return;
  if (!w.end_reached && !w.flagged && !jumped && (looped || !played)) {
    w.flagged = true;
    w.looped = looped;
    w.from_position = last.valid ? last.position : 0;
    w.from_row = last.valid ? last.row : 0;
    w.to_position = tick.position;
    w.to_row = tick.row;
    tick.ends_song = true;
    return;
  }
  if (played && tick.row_start && tick.position >= player_options.finish_position &&
      tick.row >= player_options.finish_row)
    w.end_reached = true;
}

// The report's detail for a flagged tick.
std::string song_end_detail() {
  const SongWatch& w = song_watch;
  auto at = [](int position, int row) { return "position " + std::to_string(position) + " row " + std::to_string(row); };
  std::string what = w.looped ? "it loops at " + at(w.from_position, w.from_row) + " (back to " +
                                    at(w.to_position, w.to_row) + ")"
                              : "it ends at " + at(w.from_position, w.from_row);
  return what + ", before " + at(player_options.finish_position, player_options.finish_row) +
         " where the demonstration ends";
}

// --- Mixing ahead (headless) ---
// A helper thread renders the ticks of the current row while the frame work goes on; the
// virtual clock then takes them in order. Only a row's first tick can be moved by a position
// jump the flow asks for, so the helper stops before every tick that may start a row and the
// clock's own thread renders that one, when it is due, exactly as without the helper. The
// clock also renders a tick itself when the helper has not woken up yet to do it, taking the
// work back instead of waiting. Whoever renders owns the libxmp context, `last` and
// `rendered`: the helper from the moment it starts (handed -> running) until it stops
// (running -> parked), the clock's thread otherwise.
// When the run can ask for no jump (PlayerOptions::jumps_possible), the helper renders the
// rows' first ticks as well.
// Everything is in static storage with trivial destruction (the slots are never freed), so
// the detached helper touches nothing destroyed at exit.
struct AheadSlot {
  std::vector<int16_t> samples;
  Tick tick;
};
enum AheadState : int { PARKED, HANDED, RUNNING };
constexpr uint32_t AHEAD_SLOTS = 16;
AheadSlot* ahead_slots = nullptr;
bool ahead_on = false;                     // the clock takes its ticks through the helper
bool ahead_started = false;                // the helper thread runs (it is never stopped)
uint32_t ahead_taken = 0;                  // ticks the clock has taken from the slots
bool slot_taken = false;                   // the tick take_tick returned last is in a slot
std::atomic<int> ahead_state{PARKED};
std::atomic<uint32_t> ahead_produced{0};   // ticks the helper has put into the slots
std::atomic<uint32_t> ahead_released{0};   // slots the clock is done with
std::atomic<bool> ahead_stop{false};
std::atomic<uint32_t> to_helper{0}, to_clock{0};   // wake-up counters of each side
std::vector<int16_t> own_samples;          // a tick the clock rendered, out of libxmp's buffer

// The next tick may start a row, and a jump asked for before then would move it.
bool row_start_may_jump() { return player_options.jumps_possible && next_tick_starts_row(); }

void wake(std::atomic<uint32_t>& side) {
  side.fetch_add(1, std::memory_order_release);
  word_notify_one(side);
}

void mix_ahead() {
  for (;;) {
    word_wait(ahead_state, PARKED);
    int handed = HANDED;
    if (!ahead_state.compare_exchange_strong(handed, RUNNING, std::memory_order_acquire)) continue;
    for (;;) {
      const uint32_t signal = to_helper.load(std::memory_order_acquire);
      if (ahead_stop.load(std::memory_order_acquire) || row_start_may_jump()) break;
      const uint32_t produced = ahead_produced.load(std::memory_order_relaxed);
      if (produced - ahead_released.load(std::memory_order_acquire) == AHEAD_SLOTS) {
        word_wait(to_helper, signal);
        continue;
      }
      const Tick tick = render_tick();
      AheadSlot& slot = ahead_slots[produced % AHEAD_SLOTS];
      slot.samples.assign(tick.samples, tick.samples + 2 * tick.frames);
      slot.tick = tick;
      slot.tick.samples = slot.samples.data();
      ahead_produced.store(produced + 1, std::memory_order_release);
      wake(to_clock);
    }
    ahead_state.store(PARKED, std::memory_order_release);
    wake(to_clock);
  }
}

void stop_mixing_ahead();

// Starts mixing ahead for a playback that begins (the helper thread once). Without a second
// core, or when no thread can be started, the clock renders every tick itself.
void start_mixing_ahead() {
  ahead_on = false;
  if (!player_mix_ahead || std::thread::hardware_concurrency() < 2) return;
  if (!ahead_started) {
    try {
      ahead_slots = new AheadSlot[AHEAD_SLOTS];
      std::thread(mix_ahead).detach();
    } catch (const std::exception&) {
      return;
    }
    ahead_started = true;
    // A run can end in the middle of playback (a failed write ends the program from the flow):
    // the helper is parked before the static objects it reads (the module's scan) are destroyed.
    // Registered after those were constructed, so it runs before their destructors.
    std::atexit([] { stop_mixing_ahead(); });
  }
  ahead_taken = 0;
  slot_taken = false;
  ahead_produced.store(0);
  ahead_released.store(0);
  ahead_on = true;
}

// Takes the context back from the helper: the clock's thread owns it when this returns.
void park_helper() {
  int handed = HANDED;
  if (ahead_state.compare_exchange_strong(handed, PARKED, std::memory_order_acquire)) return;
  if (handed == PARKED) return;
  ahead_stop.store(true, std::memory_order_release);
  wake(to_helper);
  for (;;) {
    const uint32_t signal = to_clock.load(std::memory_order_acquire);
    if (ahead_state.load(std::memory_order_acquire) == PARKED) break;
    word_wait(to_clock, signal);
  }
  ahead_stop.store(false, std::memory_order_relaxed);
}

void stop_mixing_ahead() {
  if (!ahead_on) return;
  ahead_on = false;
  park_helper();
}

// The next tick of the virtual clock: the helper's next one, or one rendered here when the
// helper has stopped before a tick that may start a row, or has not started yet; the helper
// is then handed the rest of the row. Its samples stay valid until release_tick.
Tick take_tick() {
  if (!ahead_on) return render_tick();
  for (;;) {
    const uint32_t signal = to_clock.load(std::memory_order_acquire);
    // The state first: once it reads parked, every tick the helper produced is visible.
    int state = ahead_state.load(std::memory_order_acquire);
    if (ahead_produced.load(std::memory_order_acquire) != ahead_taken) {
      slot_taken = true;
      return ahead_slots[ahead_taken % AHEAD_SLOTS].tick;
    }
    if (state == HANDED) {
      // Taking the work back fails when the helper has started meanwhile, and it may already
      // have produced ticks (even parked again) since the count above was read: look again.
      if (!ahead_state.compare_exchange_strong(state, PARKED, std::memory_order_acquire)) continue;
      state = PARKED;
    }
    if (state == PARKED) {
      Tick tick = render_tick();
      own_samples.assign(tick.samples, tick.samples + 2 * tick.frames);
      tick.samples = own_samples.data();
      if (!row_start_may_jump()) {
        ahead_state.store(HANDED, std::memory_order_release);
        word_notify_one(ahead_state);
      }
      return tick;
    }
    word_wait(to_clock, signal);
  }
}

void release_tick() {
  if (!slot_taken) return;
  slot_taken = false;
  ahead_released.store(++ahead_taken, std::memory_order_release);
  wake(to_helper);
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

// The music written from the start point on: the WAV and the capture's music tap, in clock order.
void output_samples(const int16_t* samples, int frames) {
  wav_append(samples, frames);
  audio_tap_add(samples, frames);
}

// The music hook of the virtual clock: renders every tick that has started by new_t and raises
// the rows among them, each after the keys due by its start.
void advance_music(int64_t, int64_t new_t) {
  const int64_t t = new_t - t_start;
  while (quanta_reached_sample(t, taken, rate)) {
    const Tick tick = take_tick();
    if (fast_forward_active()) {
      last_tick_samples.assign(tick.samples, tick.samples + 2 * size_t(tick.frames));
      last_tick_start = tick.start_sample;
    } else {
      output_samples(tick.samples, tick.frames);
    }
    release_tick();
    if (tick.ends_song) {
      error_detail = song_end_detail();
      player_fatal(PLAYER_ERROR_SONG_END);
    }
    taken += tick.frames;
    if (tick.row_start) raise_row(tick.start_sample, tick.position, tick.pattern, tick.row, false);
  }
  // The WAV and the capture's music start at the same sample and end at the same one.
  audio_tap_release(samples_before_quanta(t, rate) - wav_origin_sample);
}

void finish_wav() {
  if (!wav_active()) return;
  if (!wav_finish(samples_before_quanta(vclock_now() - t_start, rate) - wav_origin_sample)) wav_failed = true;
}

// The end of a fast-forward: the output starts at the first sample at or after the virtual time
// reached, the rest of the tick rendered last. Headless that is the WAV; in a window the
// real-time clocks take over from there.
void go_live() {
  if (!virtual_running) return;
  wav_origin_sample = samples_before_quanta(vclock_now() - t_start, rate);
  std::vector<int16_t> rest;
  const int64_t skip = wav_origin_sample - last_tick_start;
  if (skip >= 0 && 2 * skip < int64_t(last_tick_samples.size()))
    rest.assign(last_tick_samples.begin() + 2 * skip, last_tick_samples.end());
  last_tick_samples.clear();
  if (headless) {
    output_samples(rest.data(), int(rest.size() / 2));
    // A replay's fast-forward ran on the module; from here the trace drives the music.
    if (replaying()) {
      music_advance = replay_seam().clock;
      shared_words_live(WordReads::replayed);
      if (replay_seam().live) replay_seam().live();
    }
    return;
  }
  music_advance = nullptr;
  virtual_running = false;
  shared_words_live(trace_active() ? WordReads::recorded : WordReads::plain);
  realtime_start(wav_origin_sample, rest);
  realtime_running = true;
}

// At the program's end: a WAV that playback did not complete, or a run a close request ended,
// is discarded; that and a failed one turn the status into 255.
int on_program_end(int status) {
  if (wav_active()) {
    if (status == 0 && !close_requested.load()) {
      finish_wav();
    } else {
      wav_discard();
      status = 255;
    }
  }
  return wav_failed ? 255 : status;
}

int fail(int code, const std::string& detail) {
  error_detail = detail;
  return code;
}

}  // namespace

// --- shared with the clocks ---

Tick render_tick() {
  const int jump = pending_jump.load();
  bool jumped = false;
  if (jump >= 0 && next_tick_starts_row()) {
    int expected = jump;
    if (pending_jump.compare_exchange_strong(expected, -1)) {
      jumped = true;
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
    if (tick.frames > 0) watch_song_end(tick, true, info.loop_count, jumped);
    last = {true, info.frame, info.speed, info.pos, info.pattern, info.row};
  }
  if (tick.frames <= 0) {
    // The library stopped: go on with silence so that every clock keeps moving.
    static const int16_t silence[2 * MAX_RATE / 20] = {};
    tick.frames = rate / 50;
    tick.samples = silence;
    tick.row_start = false;
    watch_song_end(tick, false, 0, jumped);
  }
  rendered += tick.frames;
  return tick;
}

void report_song_end_in_real_time() {
  console_print_error(std::string("retrace: music player: ") + player_error_text(PLAYER_ERROR_SONG_END) + ": " +
                      song_end_detail() + "\n");
  close_requested.store(true);
}

int64_t next_tick_sample() { return rendered; }
int mixing_rate() { return rate; }

void store_status(int position, int row) {
  status_word.store(uint32_t(position & 0xffff) << 16 | uint32_t(row & 0xffff));
}

SyncHandler sync_handler() { return handler.load(); }

bool raise_row(int64_t start_sample, int position, int pattern, int row, bool commands_only) {
  // One unit: the flow reads the status only once the row's commands are done.
  std::lock_guard<std::recursive_mutex> unit(sync_unit_mutex());
  SyncContext context;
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
  MusicClock clock;
  clock.advance = [](int64_t old_t, int64_t new_t) {
    if (music_advance) music_advance(old_t, new_t);
  };
  clock.progress = [] { return music_advance ? song_progress() : -1.0; };
  clock.go_live = go_live;
  install_music_clock(clock);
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
    driver_name = "virtual clock";
    mixing = true;
    if (player_options.wav_path.empty())
      device_name = player_options.for_video ? "no sound device, rendered for the video"
                                             : "no sound device, rendered in memory";
    else device_name = "no sound device, rendered to " + player_options.wav_path;
  } else {
    std::string warning;
    mixing = realtime_open(driver_name, device_name, warning);
    if (!mixing)
      console_error(warning + ": playing silently on the system clock");
  }
  state = State::initialised;
}

void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma) {
  driver = driver_name;
  if (mixing)
    driver += ", " + std::to_string(rate) + " Hz, " + interpolation_name(player_options.interpolation) +
              " interpolation";
  card = device_name;
  port = irq = dma = 0;
}

int player_load(const char* path) {
  if (state == State::off || !context) return fail(PLAYER_ERROR_STATE, "the player is not initialised");
  std::string detail;
  if (const int error = read_module(path, scan, detail); error != PLAYER_OK) return fail(error, detail);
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
  int interpolation = XMP_INTERP_SPLINE;
  switch (player_options.interpolation) {
    case Interpolation::nearest: interpolation = XMP_INTERP_NEAREST; break;
    case Interpolation::linear: interpolation = XMP_INTERP_LINEAR; break;
    case Interpolation::spline: interpolation = XMP_INTERP_SPLINE; break;
  }
  xmp_set_player(context, XMP_PLAYER_INTERP, interpolation);
  rendered = 0;
  taken = 0;
  audio_tap_reset();
  wav_failed = false;
  last = LastTick{};
  song_watch = SongWatch{};
  pending_jump.store(-1);
  store_status(0, 0);
  state = State::playing;
  wav_origin_sample = 0;
  last_tick_samples.clear();
  if (on_virtual_clock()) {
    virtual_running = true;
    t_start = vclock_now();
    if (!player_options.wav_path.empty()) {
      if (!wav_open(player_options.wav_path, rate)) {
        error_detail = "cannot create \"" + player_options.wav_path + "\": " + std::strerror(errno);
        player_fatal(PLAYER_ERROR_START);
      }
      set_end_hook(END_MUSIC_FILE, on_program_end);
    }
    // A replay fast-forwards on the module (a jump or a start point), then follows the trace.
    const bool follows_trace = replaying() && !fast_forward_active();
    music_advance = follows_trace ? replay_seam().clock : advance_music;
    shared_words_live(follows_trace ? WordReads::replayed : WordReads::plain);
    // Mixing ahead only headless: a window's fast-forward hands libxmp to the audio thread when it
    // goes live, which must find it at the tick the virtual clock took last.
    if (!replaying() && headless) start_mixing_ahead();
  } else {
    shared_words_live(trace_active() ? WordReads::recorded : WordReads::plain);
    realtime_start();
    realtime_running = true;
    // The retrace clock counts the music's time from here.
    if (platform().go_live) platform().go_live(0);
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
  if (virtual_running) vclock_advance(vclock_now() + 1);
  const uint32_t word = status_word.load();
  position = int(word >> 16);
  row = int(word & 0xffff);
  return 0;
}

void player_stop() {
  if (state != State::playing) return;
  shared_words_live(WordReads::plain);
  if (virtual_running) {
    virtual_running = false;
    stop_mixing_ahead();
    music_advance = nullptr;
    // A close request (Ctrl+C, SIGTERM, SIGHUP, the window closed) leaves no WAV, as it leaves no
    // video; the end hook stays to turn the status into 255.
    if (close_requested.load() && wav_active()) {
      wav_discard();
      wav_failed = true;
    }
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
  std::string text = std::string("retrace: music player: ") + player_error_text(code);
  if (!error_detail.empty()) text += ": " + error_detail;
  wav_discard();
  player_close();
  console_print_error(text + "\n");
  end_program(255);
}
