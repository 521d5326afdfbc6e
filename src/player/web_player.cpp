// The music player of the web page: the page's audio worklet (libopenmpt from the chiptune3
// package) plays the module with every W cell cleared and reports, for each row it renders, the
// moment the row becomes audible. The rows are raised here, from this program's own effect-W
// reader, where the flow yields (a retrace wait or a music status read) once that moment has
// passed, so the picture follows the sound as in the real-time player.
#include <emscripten.h>

#include <deque>
#include <string>
#include <vector>

#include "base/console.h"
#include "machine/music_clock.h"
#include "machine/program_end.h"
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
EM_JS(void, page_music_play, (), { Module.retraceMusic.play(); });
EM_JS(void, page_music_jump, (int position), { Module.retraceMusic.jump(position); });
EM_JS(void, page_music_stop, (), { Module.retraceMusic.stop(); });
EM_JS(int, page_music_rate, (), { return Module.retraceMusic.rate(); });
EM_JS(void, page_row_raised, (double audible_ms), { Module.retraceRowRaised(audible_ms); });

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
  if (state != State::playing) return;
  const double now = emscripten_get_now();
  while (!rows.empty() && rows.front().audible_ms <= now) {
    const AudibleRow r = rows.front();
    rows.pop_front();
    status_position = r.position;
    status_row = r.row;
    page_row_raised(r.audible_ms);
    if (!handler) continue;
    for (uint8_t command : xm_sync_commands(scan, r.pattern, r.row)) handler(command, r.position, r.row);
  }
}

}  // namespace

// Called by the page for every row the worklet starts rendering.
extern "C" EMSCRIPTEN_KEEPALIVE void web_music_row(int position, int pattern, int row, double audible_ms) {
  if (state == State::playing) rows.push_back({position, pattern, row, audible_ms});
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_music_failed() { music_failed = true; }

void player_startup() {
  state = State::off;
  error_detail.clear();
  MusicClock clock;
  clock.after_yield = raise_audible_rows;
  install_music_clock(clock);
}

bool player_setup_dialog() { return false; }
bool player_refresh_sync_available() { return true; }
void player_init() { state = State::initialised; }

void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma) {
  driver = "Web Audio";
  card = "libopenmpt in an audio worklet at " + std::to_string(page_music_rate()) + " Hz";
  port = irq = dma = 0;
}

int player_load(const char* path) {
  if (state == State::off) return fail(PLAYER_ERROR_STATE, "the player is not initialised");
  std::string detail;
  if (const int error = read_module(path, scan, detail); error != PLAYER_OK) return fail(error, detail);
  page_music_load(scan.silenced.data(), int(scan.silenced.size()));
  scan.silenced = std::vector<uint8_t>();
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
  page_music_play();
}

void player_set_sync_handler(SyncHandler h) { handler = h; }

// The worklet holds the jump until the row playing there ends.
void player_set_position(int position) {
  if (position >= 0) page_music_jump(position);
}

int player_status(int& position, int& row) {
  if (state != State::playing) return fail(PLAYER_ERROR_STATE, "the status was asked while nothing plays");
  web_status_yield();
  raise_audible_rows();
  position = status_position;
  row = status_row;
  return 0;
}

void player_stop() {
  if (state != State::playing) return;
  page_music_stop();
  rows.clear();
  state = State::loaded;
}

void player_free() {
  if (state != State::loaded) return;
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
