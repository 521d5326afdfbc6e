#include "display/web_page.h"

#include <emscripten.h>

#include <cmath>

#include "display/keyboard.h"
#include "display/program_end.h"
#include "display/vclock.h"
#include "display/vga.h"

void (*web_yield_hook)() = nullptr;

// The page's side (web/retrace-page.js).
EM_JS(void, page_ended, (int status), { Module.retraceEnded(status); });

namespace {

// The retrace period p = 800*449/25175000 s, in milliseconds.
constexpr double RETRACE_MS = double(DOTS_PER_FRAME) * 1000.0 / double(DOT_CLOCK_HZ);

double epoch_ms = 0;
bool status_read_since_retrace = false;
// Space or Pause in the page: the retrace clock stands still (its epoch moves on by the time
// paused), and the flow holds in its next retrace wait or music status read.
bool paused = false;
double paused_at_ms = 0;

void yield_to_browser(double ms) {
  emscripten_sleep(unsigned(ms));
  if (web_yield_hook) web_yield_hook();
}

void hold_while_paused() {
  while (paused) yield_to_browser(20);
}

// Until the start of the next retrace strictly after now. The browser's timers wake late rather
// than early, so the frame is presented at most a timer's slack after its retrace. A pause that
// begins during the wait holds it, and the retrace waited for comes that much later.
void wait_retrace_web() {
  for (;;) {
    hold_while_paused();
    const double now = emscripten_get_now();
    const double next = epoch_ms + (std::floor((now - epoch_ms) / RETRACE_MS) + 1) * RETRACE_MS;
    yield_to_browser(std::ceil(next - now));
    if (!paused) break;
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
  epoch_ms = emscripten_get_now();
  realtime_wait_retrace = wait_retrace_web;
  set_end_hook(END_EXIT, end_in_page);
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
EMSCRIPTEN_KEEPALIVE void web_set_paused(int on) {
  const double now = emscripten_get_now();
  if (on && !paused) paused_at_ms = now;
  if (!on && paused) epoch_ms += now - paused_at_ms;
  paused = on != 0;
}
}
