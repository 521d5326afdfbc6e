// The music player of the web page: the page's audio worklet (libopenmpt from the chiptune3
// package) plays the module with every W cell cleared and reports, for each row it renders, the
// moment the row becomes audible. The rows are raised here, from this program's own effect-W
// reader, where the flow yields (a retrace wait or a music status read) once that moment has
// passed, so the picture follows the sound as in the real-time player.
// A jump's fast-forward runs here on the virtual clock, as the native player's does: the rows
// raised at the samples libxmp starts them at (the native default rate, at the song's speed and
// tempo, with its pattern delays), so that it lands where `retrace --replay` lands; then the
// worklet plays on from the next row, starting when that row is due.
#include <emscripten.h>

#include <cmath>
#include <cstdio>

#include <deque>
#include <string>
#include <vector>

#include "base/console.h"
#include "machine/music_clock.h"
#include "machine/program_end.h"
#include "machine/vclock.h"
#include "machine/viewer.h"
#include "browser/web_page.h"
#include "player/module_file.h"
#include "player/player.h"
#include "player/xm_scan.h"

PlayerOptions player_options;
void (*player_output_probe)(int64_t, int, int, int64_t) = nullptr;
void (*player_row_probe)(int64_t, int64_t) = nullptr;

// The page's side (web/retrace-page.js): hands the module to the worklet, starts, jumps, stops.
EM_JS(void, page_music_load, (const uint8_t* data, int size), {
  Module.retraceMusic.load(HEAPU8.slice(data, data + size).buffer);
});
EM_JS(void, page_music_play, (int position, int row, double delay_s),
      { Module.retraceMusic.play(position, row, delay_s); });
EM_JS(void, page_music_jump, (int position), { Module.retraceMusic.jump(position); });
EM_JS(void, page_music_stop, (), { Module.retraceMusic.stop(); });
EM_JS(void, page_music_unload, (), { Module.retraceMusic.unload(); });
EM_JS(int, page_music_rate, (), { return Module.retraceMusic.rate(); });
EM_JS(int, page_music_silent, (), { return Module.retraceMusic.silent() ? 1 : 0; });
EM_JS(void, page_row_raised, (double audible_ms, int palette), { Module.retraceRowRaised(audible_ms, palette); });

namespace {

enum class State { off, initialised, loaded, playing };
State state = State::off;
XmScan scan;
SyncHandler handler = nullptr;
std::string error_detail;
int status_position = 0, status_row = 0;
bool music_failed = false;

struct AudibleRow {
  int position, pattern, row;
  double audible_ms;   // performance.now() time at which its first sample is heard
};
std::deque<AudibleRow> rows;   // reported by the worklet, not yet raised, in time order

// The fast-forward's music on the virtual clock: the row playing and the sample its next
// tick starts at, counted from t_start.
constexpr int64_t VIRTUAL_RATE = 44100;   // the native player's default, which a replay uses
struct VirtualSong {
  bool running = false;
  int64_t t_start = 0;
  int64_t next_row_sample = 0;
  int position = 0, row = 0;
  int speed = 6, bpm = 125;
};
VirtualSong virtual_song;

int rows_at(int position) {
  if (position < 0 || position >= scan.song_length) return 0;
  const size_t pattern = scan.orders[size_t(position)];
  return pattern < scan.patterns.size() ? int(scan.patterns[pattern].size()) : 0;
}

int pattern_at(int position) { return position < scan.song_length ? scan.orders[size_t(position)] : 0; }

// libxmp's tick: rate * 2.5 / BPM samples, the fraction dropped.
int64_t row_samples(int position, int row) {
  const int64_t tick = int64_t(double(VIRTUAL_RATE) * 10.0 * 250.0 / double(virtual_song.bpm) / 1000.0);
  return tick * virtual_song.speed * (1 + xm_pattern_delay(scan, pattern_at(position), row));
}

void raise_row(int position, int row) {
  status_position = position;
  status_row = row;
  if (!handler) return;
  for (uint8_t command : xm_sync_commands(scan, pattern_at(position), row)) handler(command, position, row);
}

// The rows that start at or before virtual time new_t.
void advance_virtual(int64_t, int64_t new_t) {
  VirtualSong& v = virtual_song;
  if (!v.running) return;
  const int64_t t = new_t - v.t_start;
  while (quanta_reached_sample(t, v.next_row_sample, VIRTUAL_RATE)) {
    if (v.next_row_sample > 0 && ++v.row >= rows_at(v.position)) {
      v.row = 0;
      if (++v.position >= scan.song_length) v.position = scan.restart < scan.song_length ? scan.restart : 0;
    }
    v.next_row_sample += row_samples(v.position, v.row);
    raise_row(v.position, v.row);
  }
}

// The fast-forward has landed: the worklet plays from the row after the one raised last, which
// starts when the virtual clock would have reached it.
void go_live() {
  VirtualSong& v = virtual_song;
  if (!v.running) return;
  v.running = false;
  int position = v.position, row = v.row + 1;
  if (row >= rows_at(position)) {
    row = 0;
    if (++position >= scan.song_length) position = scan.restart;
  }
  const double due_s = double(v.next_row_sample) / double(VIRTUAL_RATE) -
                       double(vclock_now() - v.t_start) * double(DOTS_PER_FRAME) /
                           (double(QUANTA_PER_RETRACE) * double(DOT_CLOCK_HZ));
  rows.clear();
  page_music_play(position, row, due_s > 0 ? due_s : 0);
}

// A 16-bit little-endian word of the module's header (0 when it cannot be read).
int header_word(const char* path, long offset) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  uint8_t bytes[2] = {0, 0};
  const bool ok = std::fseek(f, offset, SEEK_SET) == 0 && std::fread(bytes, 1, 2, f) == 2;
  std::fclose(f);
  return ok ? bytes[0] | bytes[1] << 8 : 0;
}

int fail(int code, const std::string& detail) {
  error_detail = detail;
  return code;
}

// Raises every reported row whose first sample is audible by now: the status takes its
// position and row, then its W commands go to the handler in channel order.
void raise_audible_rows() {
  if (music_failed) {
    error_detail = "the browser's module player rejected the module";
    player_fatal(PLAYER_ERROR_LOAD);
  }
  if (state != State::playing || virtual_song.running) return;
  const double now = emscripten_get_now();
  while (!rows.empty() && rows.front().audible_ms <= now) {
    const AudibleRow r = rows.front();
    rows.pop_front();
    bool palette = false;
    for (uint8_t command : xm_sync_commands(scan, r.pattern, r.row)) palette = palette || command == 1 || command == 2;
    page_row_raised(r.audible_ms, palette);
    raise_row(r.position, r.row);
  }
}

}  // namespace

// Called by the page for every row the worklet starts rendering.
extern "C" EMSCRIPTEN_KEEPALIVE void web_music_row(int position, int pattern, int row, double audible_ms) {
  if (state == State::playing && !virtual_song.running) rows.push_back({position, pattern, row, audible_ms});
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_music_failed() { music_failed = true; }

// At each animation frame, before the page draws: the rows heard by now, so that a colour change
// a row makes is on the picture at once. The flow sleeps in a yield meanwhile, where it would
// raise them itself on waking.
extern "C" EMSCRIPTEN_KEEPALIVE void web_raise_audible_rows() {
  if (!music_failed) raise_audible_rows();
}

// The status the flow reads last, for the page's timeline: position * 256 + row.
extern "C" EMSCRIPTEN_KEEPALIVE int web_music_where() { return status_position * 256 + status_row; }

void player_startup() {
  state = State::off;
  error_detail.clear();
  MusicClock clock;
  clock.after_yield = raise_audible_rows;
  clock.advance = advance_virtual;
  clock.go_live = go_live;
  install_music_clock(clock);
}

bool player_setup_dialog() { return false; }
bool player_refresh_sync_available() { return true; }
void player_init() { state = State::initialised; }

void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma) {
  const std::string rate = std::to_string(page_music_rate()) + " Hz";
  if (page_music_silent()) {
    // No sound output: the worklet's player in a worker, timed by the page's clock.
    driver = "page clock";
    card = "no sound output, libopenmpt silent in a worker at " + rate;
  } else {
    driver = "Web Audio";
    card = "libopenmpt in an audio worklet at " + rate;
  }
  port = irq = dma = 0;
}

int player_load(const char* path) {
  if (state == State::off) return fail(PLAYER_ERROR_STATE, "the player is not initialised");
  std::string detail;
  if (const int error = read_module(path, scan, detail); error != PLAYER_OK) return fail(error, detail);
  page_music_load(scan.silenced.data(), int(scan.silenced.size()));
  scan.silenced = std::vector<uint8_t>();
  // The header's initial speed and tempo.
  virtual_song = VirtualSong{};
  if (const int speed = header_word(path, 76); speed > 0) virtual_song.speed = speed;
  if (const int bpm = header_word(path, 78); bpm > 0) virtual_song.bpm = bpm;
  state = State::loaded;
  return 0;
}

void player_play() {
  if (state != State::loaded) {
    error_detail = "no module is loaded";
    player_fatal(PLAYER_ERROR_STATE);
  }
  rows.clear();
  status_position = status_row = 0;
  state = State::playing;
  if (fast_forward_active()) {
    // A jump's fast-forward: the music on the virtual clock until it lands.
    virtual_song.running = true;
    virtual_song.t_start = vclock_now();
    virtual_song.next_row_sample = 0;
    virtual_song.position = virtual_song.row = 0;
    return;
  }
  page_music_play(0, 0, 0);
}

void player_set_sync_handler(SyncHandler h) { handler = h; }

// The worklet holds the jump until the row playing there ends.
void player_set_position(int position) {
  if (position >= 0) page_music_jump(position);
}

int player_status(int& position, int& row) {
  if (state != State::playing) return fail(PLAYER_ERROR_STATE, "the status was asked while nothing plays");
  web_status_yield();
  if (virtual_song.running) vclock_advance(vclock_now() + 1);
  raise_audible_rows();
  position = status_position;
  row = status_row;
  return 0;
}

void player_stop() {
  if (state != State::playing) return;
  virtual_song.running = false;
  page_music_stop();
  rows.clear();
  state = State::loaded;
}

void player_free() {
  if (state != State::loaded) return;
  page_music_unload();
  scan = XmScan{};
  state = State::initialised;
}

void player_close() {
  player_stop();
  player_free();
  handler = nullptr;
  state = State::off;
}

void player_fatal(int code) {
  std::string text = std::string("retrace: music player: ") + player_error_text(code);
  if (!error_detail.empty()) text += ": " + error_detail;
  player_close();
  console_print_error(text + "\n");
  end_program(255);
}
