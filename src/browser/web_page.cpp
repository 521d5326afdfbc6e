#include "browser/web_page.h"

#include <emscripten.h>

#include <cmath>

#include "machine/keyboard.h"
#include "machine/music_clock.h"
#include "machine/platform.h"
#include "machine/program_end.h"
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

double play_ms() { return double(play_now_ns()) / 1e6; }

void yield_to_browser(int ms) {
  emscripten_sleep(unsigned(ms));
  if (music_clock().after_yield) music_clock().after_yield();
}

// Space or Pause in the page pauses the viewer: the flow holds in its next retrace wait or
// music status read, giving the browser its turn.
void hold_while_paused() {
  while (viewer_paused()) yield_to_browser(20);
}

// Until the start of the next retrace strictly after now. The browser's timers wake late rather
// than early, so the frame is presented at most a timer's slack after its retrace. A pause that
// begins during the wait holds it, and the retrace waited for comes that much later.
void wait_retrace_web() {
  for (;;) {
    hold_while_paused();
    const double now = play_ms();
    const double next = epoch_ms + (std::floor((now - epoch_ms) / RETRACE_MS) + 1) * RETRACE_MS;
    yield_to_browser(int(std::ceil(next - now)));
    if (!viewer_paused()) break;
  }
  status_read_since_retrace = false;
}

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
  page.end = end_in_page;
  install_platform(page);
}

void web_status_yield() {
  hold_while_paused();
  if (status_read_since_retrace) yield_to_browser(0);
  status_read_since_retrace = true;
}

extern "C" {
EMSCRIPTEN_KEEPALIVE uint8_t* web_screen() { return vga.screen; }
EMSCRIPTEN_KEEPALIVE uint8_t* web_colour_table() { return vga.colour_table; }
EMSCRIPTEN_KEEPALIVE void web_push_key(int code) { push_key(code); }
EMSCRIPTEN_KEEPALIVE void web_set_paused(int on) { viewer_set_paused(on != 0); }
}
