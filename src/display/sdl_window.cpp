// The window: scan-out of screen through the colour table at the monitor's refresh, the event
// loop, and the hand-over of the program's end from the flow thread to the main thread.
#include <SDL.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "display/console.h"
#include "display/av_offset.h"
#include "display/keyboard.h"
#include "display/png_file.h"
#include "display/program_end.h"
#include "display/rgb_scaler.h"
#include "display/running_scene.h"
#include "display/steady_time.h"
#include "display/vga.h"
#include "display/viewer.h"
#include "display/window.h"
#include "display/window_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

WindowOptions opts;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool hud_visible = false;
// A viewer key that types a character: its text-input event is dropped too.
bool swallow_text = false;
int seek_target = 1;   // the scene asked for last (further jumps count from it while it runs)

uint8_t scan_screen[FRAME_BYTES];
uint8_t scan_table[PALETTE_BYTES];
uint32_t scan_pixels[FRAME_BYTES];

// The status the program ends with, -1 while it runs; written once by the exit hook.
std::atomic<int> exit_status{-1};
std::thread::id main_thread;

// Frame rate of the flow (retrace waits per second), measured twice a second.
double flow_rate = 0;
int64_t rate_waits = 0;
Clock::time_point rate_since;

[[noreturn]] void finish(int status) {
  window_close();
  std::fflush(nullptr);
  // The flow thread is parked in the exit hook; nothing else may run static destructors.
  std::_Exit(status);
}

// end_program's last step, on whatever thread ended the program: the main thread tears the
// window down and ends the process; this thread stays parked until then.
[[noreturn]] int hand_over_exit(int status) {
  int expected = -1;
  exit_status.compare_exchange_strong(expected, status & 255);
  if (std::this_thread::get_id() == main_thread) finish(exit_status.load());
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void toggle_fullscreen() {
  const bool on = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window, on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void save_screenshot() {
  uint8_t pic[FRAME_BYTES], table[PALETTE_BYTES];
  snapshot_display(pic, table);
  const int w = opts.screenshot_aspect ? 1280 : SCREEN_WIDTH;
  const int h = opts.screenshot_aspect ? 960 : SCREEN_HEIGHT;
  std::vector<uint8_t> rgb;
  render_rgb(pic, table, w, h, rgb);
  const std::string name = next_screenshot_name(".");
  if (name.empty()) {
    console_error("no free screenshot name left in the current folder");
  } else if (!save_png_file(name, rgb.data(), w, h)) {
    console_error("cannot save a screenshot in the current folder");
  } else {
    console_error("screenshot saved as " + name);
  }
}

// Left/Right, Page Up/Page Down: the previous or next scene; Home: the beginning.
void jump(int step) {
  const bool seeking = fast_forward_active() || viewer_requested_scene() != 0;
  const int from = seeking ? seek_target : std::max(1, current_scene.load(std::memory_order_relaxed));
  const int target = step == 0 ? 1 : std::clamp(from + step, 1, 21);
  if (step > 0 && from == 21) return;
  seek_target = target;
  viewer_request_scene(target);
  retrace_clock_wake();
}

void change_volume(int step) {
  viewer_set_muted(false);
  viewer_set_volume(viewer_volume() + step);
  hud_show_volume();
}

// The viewer's keys: pause, jumps, volume. True when the key was one of them.
bool handle_viewer_key(SDL_Keycode code, uint16_t mod, bool repeat) {
  if (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
  const bool shift = mod & KMOD_SHIFT;
  switch (code) {
    case SDLK_SPACE:
    case SDLK_PAUSE:
      if (!repeat) {
        viewer_set_paused(!viewer_paused());
        retrace_clock_wake();
      }
      break;
    case SDLK_LEFT:
    case SDLK_PAGEUP:
      if (!repeat) jump(-1);
      break;
    case SDLK_RIGHT:
    case SDLK_PAGEDOWN:
      if (!repeat) jump(1);
      break;
    case SDLK_HOME:
      if (!repeat) jump(0);
      break;
    case SDLK_UP:
    case SDLK_PLUS:
    case SDLK_KP_PLUS: change_volume(10); break;
    case SDLK_EQUALS:
      if (!shift) return false;
      change_volume(10);
      break;
    case SDLK_DOWN:
    case SDLK_MINUS:
    case SDLK_KP_MINUS: change_volume(-10); break;
    case SDLK_m:
      if (!repeat) {
        viewer_set_muted(!viewer_muted());
        hud_show_volume();
      }
      break;
    default: return false;
  }
  swallow_text = code == SDLK_SPACE || code == SDLK_PLUS || code == SDLK_KP_PLUS || code == SDLK_EQUALS ||
                 code == SDLK_MINUS || code == SDLK_KP_MINUS || code == SDLK_m;
  return true;
}

void handle_key(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const uint16_t mod = key.keysym.mod;
  swallow_text = false;
  // The window's own keys are not passed on.
  if (handle_viewer_key(code, mod, key.repeat)) return;
  if (code == SDLK_F1) {
    if (!key.repeat) hud_visible = !hud_visible;
    return;
  }
  if (code == SDLK_F11 || ((code == SDLK_RETURN || code == SDLK_KP_ENTER) && (mod & KMOD_ALT))) {
    if (!key.repeat) toggle_fullscreen();
    return;
  }
  if (code == SDLK_F12) {
    if (!key.repeat) save_screenshot();
    return;
  }
  if (code == SDLK_c && (mod & KMOD_CTRL)) {
    close_requested.store(true);
    return;
  }
  int codes[2];
  const int n = dos_codes_for_key(code, mod, codes);
  for (int i = 0; i < n; ++i) push_key(codes[i]);
}

// [ and ] step the picture offset; they come as text (on many layouts only with AltGr), so they
// are taken out of the text before it reaches the key queue.
std::string offset_keys_taken(const char* text) {
  std::string rest;
  for (const char* p = text; *p; ++p) {
    if (*p == '[') change_av_offset_ms(-AV_OFFSET_STEP_MS);
    else if (*p == ']') change_av_offset_ms(AV_OFFSET_STEP_MS);
    else rest += *p;
  }
  return rest;
}

void handle_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: close_requested.store(true); break;
      case SDL_KEYDOWN: handle_key(e.key); break;
      case SDL_TEXTINPUT:
        if (swallow_text) {
          swallow_text = false;
          break;
        }
        for (int code : dos_codes_for_text(offset_keys_taken(e.text.text).c_str())) push_key(code);
        break;
      default: break;
    }
  }
}

void measure_rate() {
  const Clock::time_point now = Clock::now();
  const double elapsed = std::chrono::duration<double>(now - rate_since).count();
  if (elapsed < 0.5) return;
  const int64_t waits = retrace_waits();
  flow_rate = double(waits - rate_waits) / elapsed;
  rate_waits = waits;
  rate_since = now;
}

// The monitor's refresh period; the fallback pacing when the present does not wait for vsync.
Clock::duration refresh_period() {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window);
  int hz = 60;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

}  // namespace

bool window_open(const WindowOptions& options, std::string& error) {
  opts = options;
  if (opts.scale < 1) opts.scale = 1;
  // Ctrl+C is the program's own business (close_requested), not an SDL quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; only take them when asked.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string chosen = driver ? driver : "";
  if ((chosen == "offscreen" || chosen == "dummy" || chosen == "evdev") && !SDL_getenv("SDL_VIDEODRIVER")) {
    error = "no display found (SDL video driver \"" + chosen + "\")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (opts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            320 * opts.scale, 240 * opts.scale, flags);
  if (window) {
    SDL_SetWindowMinimumSize(window, 160, 120);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer)
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH,
                                SCREEN_HEIGHT);
  if (!texture) {
    error = SDL_GetError();
    window_close();
    return false;
  }
  SDL_StartTextInput();
  hud_visible = false;
  return true;
}

void window_render() {
  // While the flow is fast-forwarded the window holds the picture it showed.
  if (!fast_forward_active()) snapshot_display(scan_screen, scan_table);
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | uint32_t(dac_to_8bit(scan_table[3 * i])) << 16 |
                 uint32_t(dac_to_8bit(scan_table[3 * i + 1])) << 8 | dac_to_8bit(scan_table[3 * i + 2]);
  for (int i = 0; i < FRAME_BYTES; ++i) scan_pixels[i] = colours[scan_screen[i]];
  SDL_UpdateTexture(texture, nullptr, scan_pixels, SCREEN_WIDTH * 4);

  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer, &w, &h);
  const uint32_t border = opts.border ? colours[0] : 0xFF000000u;
  SDL_SetRenderDrawColor(renderer, (border >> 16) & 255, (border >> 8) & 255, border & 255, 255);
  SDL_RenderClear(renderer);
  const ViewRect v = letterbox_rect(w, h, opts.integer_scaling);
  const SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_RenderCopy(renderer, texture, nullptr, &dst);
  const std::string text = hud_text(hud_visible, flow_rate, steady_now_ns());
  if (!text.empty()) hud_draw(renderer, text, w, h);
  if (hud_visible) hud_draw_timeline(renderer, w, h);
}

void window_present() { SDL_RenderPresent(renderer); }

bool window_read_pixels(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (!renderer || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return false;
  rgb.resize(size_t(width) * height * 3);
  return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
}

void window_set_size(int width, int height) {
  SDL_SetWindowSize(window, width, height);
  // The window system applies the size asynchronously: wait (briefly) until the output has it.
  const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
  int w = 0, h = 0;
  do {
    SDL_PumpEvents();
    SDL_GetRendererOutputSize(renderer, &w, &h);
    if (w == width && h == height) break;
    SDL_Delay(5);
  } while (Clock::now() < until);
}

void window_close() {
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  // Only the video part: the music player may still hold SDL's audio.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int run_window(const WindowOptions& options, void (*flow)()) {
  std::string error;
  if (!window_open(options, error)) {
    console_error("cannot open a window: " + error + "; use --headless to run without a display");
    return 1;
  }
  main_thread = std::this_thread::get_id();
  close_on_interrupt_signals();
  set_end_hook(END_EXIT, hand_over_exit);
  retrace_clock_start();
  rate_since = Clock::now();
  std::thread([flow] {
    flow();
    hand_over_exit(0);
  }).detach();

  const Clock::duration period = refresh_period();
  Clock::time_point last = Clock::now();
  while (exit_status.load() < 0) {
    handle_events();
    if (close_requested.load()) retrace_clock_wake();
    measure_rate();
    window_render();
    window_present();
    // Without vsync (hidden window, software renderer) the present returns at once.
    const Clock::time_point now = Clock::now();
    if (now - last < period - std::chrono::milliseconds(2)) std::this_thread::sleep_until(last + period);
    last = Clock::now();
  }
  finish(exit_status.load());
}
