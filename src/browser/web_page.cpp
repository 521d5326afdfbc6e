#include "browser/web_page.h"

#include <emscripten.h>

#include <cmath>

#include "machine/keyboard.h"
#include "base/mode13h.h"
#include "machine/music_clock.h"
#include "machine/platform.h"
#include "machine/program_end.h"
#include "machine/running_scene.h"
#include "machine/vclock.h"
#include "machine/vga.h"
#include "machine/viewer.h"

// The page's side (web/retrace-page.js).
EM_JS(void, page_ended, (int status), { Module.retraceEnded(status); });

namespace {

// The retrace period p = 800*449/25175000 s, in milliseconds.
constexpr double RETRACE_MS = double(DOTS_PER_FRAME) * 1000.0 / double(DOT_CLOCK_HZ);

// Retrace 0 starts here on the play clock (viewer.h), which stands still while paused.
double epoch_ms = 0;
bool status_read_since_retrace = false;
double fast_forward_yielded_ms = 0;   // when a fast-forward last gave the browser its turn

double play_ms() { return double(play_now_ns()) / 1e6; }

void yield_to_browser(int ms) {
  emscripten_sleep(unsigned(ms));
  if (music_clock().after_yield) music_clock().after_yield();
}

// Until the start of the next retrace strictly after now. The browser's timers wake late rather
// than early, so the frame is presented at most a timer's slack after its retrace. A pause that
// begins during the wait holds it, and the retrace waited for comes that much later.
void wait_retrace_web() {
  for (;;) {
    // Holds while paused (giving the browser its turn); a close or a jump leaves from here.
    viewer_checkpoint();
    const double now = play_ms();
    const double next = epoch_ms + (std::floor((now - epoch_ms) / RETRACE_MS) + 1) * RETRACE_MS;
    yield_to_browser(int(std::ceil(next - now)));
    if (!viewer_paused()) break;
  }
  status_read_since_retrace = false;
}

// After a fast-forward the retraces go on from the virtual time reached.
void go_live(int64_t music_ns) { epoch_ms = play_ms() - double(music_ns) / 1e6; }

int end_in_page(int status) {
  page_ended(status);
  emscripten_force_exit(status);
  return status;
}

}  // namespace

void web_page_start() {
  epoch_ms = play_ms();
  // The page scans out screen itself at each animation frame: no present.
  Platform page;
  page.wait_retrace = wait_retrace_web;
  page.yield = yield_to_browser;
  page.go_live = go_live;
  page.end = end_in_page;
  install_platform(page);
}

void web_status_yield() {
  // A fast-forward runs on the virtual clock; it lets the page draw and read its events every
  // 50 ms or so, so that a seek to the last scene is no long task.
  if (fast_forward_active()) {
    const double now = emscripten_get_now();
    if (now - fast_forward_yielded_ms < 50) return;
    emscripten_sleep(0);
    fast_forward_yielded_ms = emscripten_get_now();
    return;
  }
  if (status_read_since_retrace) yield_to_browser(0);
  status_read_since_retrace = true;
}

extern "C" {
EMSCRIPTEN_KEEPALIVE uint8_t* web_screen() { return vga.screen; }
EMSCRIPTEN_KEEPALIVE uint8_t* web_colour_table() { return vga.colour_table; }
EMSCRIPTEN_KEEPALIVE void web_push_key(int code) { push_key(code); }
EMSCRIPTEN_KEEPALIVE void web_set_paused(int on) { viewer_set_paused(on != 0); }
// Esc while paused, as closing the window: the run ends at once (status 255).
EMSCRIPTEN_KEEPALIVE void web_close() { close_requested.store(true); }
// The retrace of the frame on screen, for the page's figures of the frames it shows.
EMSCRIPTEN_KEEPALIVE double web_retrace() { return double(vga.last_retrace.load()); }
// The scene running (1..the scene count, 0 outside the scenes), for the page's timeline.
EMSCRIPTEN_KEEPALIVE int web_scene() { return current_scene.load(); }
// A seek to the start of a scene (1..the scene count), or to a time of the music (ms), as the
// window's: the run starts over and fast-forwards exactly there.
EMSCRIPTEN_KEEPALIVE void web_seek_scene(int scene) { viewer_request_seek({SeekKind::scene, scene}); }
EMSCRIPTEN_KEEPALIVE void web_seek_time(double ms) {
  viewer_request_seek({SeekKind::time, ms <= 0 ? 0 : int64_t(std::llround(ms * 1e6))});
}
// Whether the flow is seeking (a request waits or the fast-forward runs).
EMSCRIPTEN_KEEPALIVE int web_seeking() { return viewer_seeking(); }
}
