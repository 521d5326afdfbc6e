// The window: scan-out of screen through the colour table at the monitor's refresh, the event
// loop, and the hand-over of the program's end from the flow thread to the main thread.
#include <SDL.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "base/console.h"
#include "machine/av_offset.h"
#include "window/frame_history.h"
#include "machine/keyboard.h"
#include "window/pacing.h"
#include "machine/platform.h"
#include "base/output_file.h"
#include "capture/png_file.h"
#include "machine/program_end.h"
#include "base/rgb_scaler.h"
#include "machine/running_scene.h"
#include "base/steady_time.h"
#include "machine/vga.h"
#include "machine/viewer.h"
#include "window/dos_keys.h"
#include "window/window.h"
#include "window/window_view.h"
#include "window/window_internal.h"
#include "window/window_keys.h"
#include "machine/hud.h"

namespace {

using Clock = std::chrono::steady_clock;

WindowOptions opts;
SDL_Window* window = nullptr;
bool hud_visible = false;
bool redraw = true;   // the window was exposed or resized: the software path draws again
// A viewer key that types a character: its text-input event is dropped too.
bool swallow_text = false;
int64_t shown_retrace = -1;   // the retrace of the frame the scan-out shows (-1: none kept yet)
// The pointer over the timeline, or a drag along it (which seeks when released).
bool dragging = false;

uint8_t scan_screen[FRAME_BYTES];
uint8_t scan_table[PALETTE_BYTES];

OutputFile frame_log_file;   // kept on every end, renamed into place when the window closes
std::FILE* frame_log = nullptr;

// Full screen without a window manager: the window itself is moved over the whole display.
bool covering_display = false;
SDL_Rect windowed_place{0, 0, 0, 0};

// The pointer hides in full screen, and in a window after this long without motion.
constexpr Uint32 POINTER_IDLE_MS = 2000;
Uint32 last_motion = 0;

// The status the program ends with, -1 while it runs; written once by the exit hook.
std::atomic<int> exit_status{-1};
std::thread::id main_thread;

// Frame rate of the flow (retrace waits per second), measured twice a second.
double flow_rate = 0;
int64_t rate_waits = 0;
Clock::time_point rate_since;

[[noreturn]] void finish(int status) {
  output_commit(frame_log_file);
  frame_log = nullptr;
  if (!x11_window_lost()) window_close();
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

bool is_fullscreen() { return covering_display || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP); }

void toggle_fullscreen() {
  if (x11_window_manager_running(window)) {
    SDL_SetWindowFullscreen(window, is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    return;
  }
  // Without a window manager nobody resizes a full-screen window: SDL would draw for the
  // display's size into the window's. Move the borderless window over the display instead.
  if (covering_display) {
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowPosition(window, windowed_place.x, windowed_place.y);
    SDL_SetWindowSize(window, windowed_place.w, windowed_place.h);
    covering_display = false;
  } else {
    SDL_Rect bounds;
    const int index = SDL_GetWindowDisplayIndex(window);
    if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0) return;
    SDL_GetWindowPosition(window, &windowed_place.x, &windowed_place.y);
    SDL_GetWindowSize(window, &windowed_place.w, &windowed_place.h);
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    covering_display = true;
  }
  redraw = true;
}

void update_pointer() {
  const bool show = !is_fullscreen() && SDL_GetTicks() - last_motion < POINTER_IDLE_MS;
  if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) != show) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void save_screenshot() {
  uint8_t pic[FRAME_BYTES], table[PALETTE_BYTES];
  // While a seek fast-forwards, screen holds what the window does not show: the held frame.
  if (viewer_seeking()) {
    std::memcpy(pic, scan_screen, FRAME_BYTES);
    std::memcpy(table, scan_table, PALETTE_BYTES);
  } else {
    snapshot_display(pic, table);
  }
  const int w = opts.screenshot_aspect ? 1280 : SCREEN_WIDTH;
  const int h = opts.screenshot_aspect ? 960 : SCREEN_HEIGHT;
  std::vector<uint8_t> rgb;
  render_rgb(pic, table, w, h, rgb);
  std::error_code ec;
  const std::filesystem::path folder =
      std::filesystem::absolute(opts.screenshot_dir.empty() ? "." : opts.screenshot_dir, ec).lexically_normal();
  const std::string name = next_screenshot_name(folder.string());
  const std::string path = (folder / name).string();
  // Said on standard error with the full path, and for two seconds in the window.
  if (name.empty()) {
    console_error("no free screenshot name left in " + folder.string());
    hud_show_notice("NO SCREENSHOT: NO FREE NAME LEFT");
  } else if (!save_png_file(path, rgb.data(), w, h)) {
    console_error("cannot save a screenshot as " + path);
    hud_show_notice("CANNOT SAVE THE SCREENSHOT");
  } else {
    console_error("screenshot saved as " + path);
    hud_show_notice("SCREENSHOT SAVED " + name);
  }
}

// Left/Right, Page Up/Page Down: the previous or next scene; Home: the beginning.
void jump(int step) {
  SeekTarget last;
  const bool from_last = viewer_seeking() && viewer_last_seek(last) && last.kind == SeekKind::scene;
  const int from = from_last ? int(last.value) : std::max(1, current_scene.load(std::memory_order_relaxed));
  const int target = step == 0 ? 1 : std::clamp(from + step, 1, std::max(1, hud_scene_count()));
  if (step > 0 && from >= hud_scene_count()) return;
  viewer_request_seek({SeekKind::scene, target});
  retrace_clock_wake();
}

constexpr int64_t NS_PER_RETRACE_NUM = DOTS_PER_FRAME * NS_PER_SECOND;   // over DOT_CLOCK_HZ

// Where the music stands for a seek by time: the target of a seek under way, else the music's
// time (frozen while paused).
int64_t music_now_ns() {
  SeekTarget last;
  if (viewer_seeking() && viewer_last_seek(last)) {
    if (last.kind == SeekKind::time) return last.value;
    if (last.kind == SeekKind::retrace) return int64_t(__int128(last.value) * NS_PER_RETRACE_NUM / DOT_CLOCK_HZ);
    return hud_scene_start_ns(int(last.value));
  }
  return music_time_ns();
}

// A time of the music kept between the beginning and a second before the last scene's end (a
// seek past the end would end the run), where the timeline is known.
int64_t seekable_ns(int64_t ns) {
  const int64_t total = hud_total_ns();
  const int64_t last = total > 0 ? std::max<int64_t>(0, total - NS_PER_SECOND) : INT64_MAX;
  return std::clamp<int64_t>(ns, 0, last);
}

void seek_to_ns(int64_t ns) {
  viewer_request_seek({SeekKind::time, seekable_ns(ns)});
  retrace_clock_wake();
}

// Shift/Ctrl with Left/Right: whole milliseconds, so that the time reads as --start takes it. A
// step forward that the end leaves no room for does nothing.
void seek_by(int64_t step_ns) {
  const int64_t ms = 1000000;
  const int64_t now = music_now_ns();
  const int64_t target = seekable_ns((now + step_ns) / ms * ms);
  if (step_ns > 0 && target <= now) return;
  seek_to_ns(target);
}

// , and .: pauses, then restarts the flow and fast-forwards it to the retrace before or after
// the one whose frame is on screen.
void frame_step(int step) {
  viewer_set_paused(true);
  SeekTarget last;
  int64_t from = 0;
  // During another seek: from its target (a time's: the retrace that holds it).
  if (viewer_seeking() && viewer_last_seek(last))
    from = last.kind == SeekKind::retrace
               ? last.value
               : int64_t(__int128(music_now_ns()) * DOT_CLOCK_HZ / NS_PER_RETRACE_NUM);
  else from = frame_history_newest() >= 0 && shown_retrace >= 0 ? shown_retrace : retrace_number();
  viewer_request_seek({SeekKind::retrace, std::max<int64_t>(1, from + step)});
  retrace_clock_wake();
}

void change_volume(int step) {
  viewer_set_muted(false);
  viewer_set_volume(viewer_volume() + step);
  hud_show_volume();
}

// The window's key an SDL key press is, if any (window/window_keys.h has what each does).
// typed: the key also types a character, whose text-input event is dropped.
bool window_key(SDL_Keycode code, uint16_t mod, Key& key, bool& typed) {
  typed = false;
  switch (code) {
    case SDLK_ESCAPE: key = Key::escape; return true;
    case SDLK_F1: key = Key::f1; return true;
    case SDLK_F11: key = Key::f11; return true;
    case SDLK_F12: key = Key::f12; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: key = Key::alt_enter; return (mod & KMOD_ALT) != 0;
    case SDLK_c: key = Key::ctrl_c; return (mod & KMOD_CTRL) != 0;
    case SDLK_LEFT:
    case SDLK_RIGHT:
      // Seeks by time: Shift 5 s, Ctrl 30 s (Left and Right alone jump by scenes).
      if ((mod & (KMOD_ALT | KMOD_GUI)) || !(mod & (KMOD_CTRL | KMOD_SHIFT))) break;
      if (mod & KMOD_CTRL) key = code == SDLK_LEFT ? Key::ctrl_left : Key::ctrl_right;
      else key = code == SDLK_LEFT ? Key::shift_left : Key::shift_right;
      return true;
    default: break;
  }
  // The viewer's keys count only without Ctrl, Alt or the system key.
  if (mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return false;
  typed = true;
  switch (code) {
    case SDLK_SPACE: key = Key::space; return true;
    case SDLK_PLUS:
    case SDLK_KP_PLUS: key = Key::plus; return true;
    case SDLK_EQUALS: key = Key::plus; return (mod & KMOD_SHIFT) != 0;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: key = Key::minus; return true;
    case SDLK_m: key = Key::m; return true;
    // With Shift they type another character (">", ":"), which goes to the demonstration.
    case SDLK_COMMA: key = Key::comma; return (mod & KMOD_SHIFT) == 0;
    case SDLK_PERIOD: key = Key::period; return (mod & KMOD_SHIFT) == 0;
    default: break;
  }
  typed = false;
  switch (code) {
    case SDLK_PAUSE: key = Key::pause; return true;
    case SDLK_LEFT: key = Key::left; return true;
    case SDLK_RIGHT: key = Key::right; return true;
    case SDLK_PAGEUP: key = Key::page_up; return true;
    case SDLK_PAGEDOWN: key = Key::page_down; return true;
    case SDLK_HOME: key = Key::home; return true;
    case SDLK_UP: key = Key::up; return true;
    case SDLK_DOWN: key = Key::down; return true;
    default: return false;
  }
}

// Does what a window key does. False: the key goes on to the demonstration's queue.
bool do_key_action(KeyAction action, bool repeat) {
  switch (action) {
    case KeyAction::demonstration: return false;
    case KeyAction::end_run:
      // Paused, no sync command reads the queue: Esc ends the run at once, as closing the window does.
      if (!viewer_paused()) return false;
      close_requested.store(true);
      break;
    case KeyAction::close: close_requested.store(true); break;
    case KeyAction::fullscreen:
      if (!repeat) toggle_fullscreen();
      break;
    case KeyAction::screenshot:
      if (!repeat) save_screenshot();
      break;
    case KeyAction::heads_up:
      if (!repeat) hud_visible = !hud_visible;
      redraw = true;
      break;
    case KeyAction::pause:
      if (!repeat) {
        viewer_set_paused(!viewer_paused());
        retrace_clock_wake();
      }
      break;
    case KeyAction::previous_scene:
      if (!repeat) jump(-1);
      break;
    case KeyAction::next_scene:
      if (!repeat) jump(1);
      break;
    case KeyAction::beginning:
      if (!repeat) jump(0);
      break;
    case KeyAction::back_5s: seek_by(-5 * NS_PER_SECOND); break;
    case KeyAction::forward_5s: seek_by(5 * NS_PER_SECOND); break;
    case KeyAction::back_30s: seek_by(-30 * NS_PER_SECOND); break;
    case KeyAction::forward_30s: seek_by(30 * NS_PER_SECOND); break;
    case KeyAction::previous_frame: frame_step(-1); break;
    case KeyAction::next_frame: frame_step(1); break;
    case KeyAction::timeline_seek:
      if (hud_pointer() >= 0) seek_to_ns(int64_t(hud_pointer() * double(hud_total_ns())) / 1000000 * 1000000);
      break;
    case KeyAction::volume_up: change_volume(10); break;
    case KeyAction::volume_down: change_volume(-10); break;
    case KeyAction::mute:
      if (!repeat) {
        viewer_set_muted(!viewer_muted());
        hud_show_volume();
      }
      break;
    case KeyAction::picture_earlier: change_av_offset_ms(-AV_OFFSET_STEP_MS); break;
    case KeyAction::picture_later: change_av_offset_ms(AV_OFFSET_STEP_MS); break;
  }
  return true;
}

// The pointer at window coordinates x, y: over the timeline (the window's bottom edge) or
// dragging along it, the timeline marks it.
void point_at(int x, int y) {
  int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
  SDL_GetWindowSize(window, &window_w, &window_h);
  if (window_w <= 0 || window_h <= 0 || !scanout_output_size(output_w, output_h)) return;
  const double fraction = std::clamp(double(x) / window_w, 0.0, 1.0);
  const int zone = 4 * hud_timeline_height(output_h);
  const bool over = int64_t(y) * output_h / window_h >= output_h - zone;
  hud_set_pointer(over || dragging ? fraction : -1);
}

void handle_key(const SDL_KeyboardEvent& event) {
  const SDL_Keycode code = event.keysym.sym;
  const uint16_t mod = event.keysym.mod;
  swallow_text = false;
  // The window's own keys are not passed on.
  Key key{};
  bool typed = false;
  if (window_key(code, mod, key, typed) && do_key_action(key_action(key), event.repeat)) {
    swallow_text = typed;
    return;
  }
  int codes[2];
  const int n = dos_codes_for_key(code, mod, codes);
  for (int i = 0; i < n; ++i) push_key(codes[i]);
}

// [ and ] come as text (on many layouts only with AltGr), so they are taken out of the text
// before it reaches the key queue.
std::string offset_keys_taken(const char* text) {
  std::string rest;
  for (const char* p = text; *p; ++p) {
    if (*p == '[') do_key_action(key_action(Key::bracket_left), false);
    else if (*p == ']') do_key_action(key_action(Key::bracket_right), false);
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
      case SDL_MOUSEMOTION:
        last_motion = SDL_GetTicks();
        point_at(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button != SDL_BUTTON_LEFT) break;
        point_at(e.button.x, e.button.y);
        if (hud_pointer() >= 0) dragging = true;
        else if (e.button.clicks == 2) do_key_action(key_action(Key::double_click), false);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT || !dragging) break;
        dragging = false;
        do_key_action(key_action(Key::timeline_click), false);
        point_at(e.button.x, e.button.y);
        break;
      case SDL_MOUSEWHEEL: {
        const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (y != 0) do_key_action(key_action(y > 0 ? Key::wheel_up : Key::wheel_down), false);
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_requested.store(true);
        if (e.window.event == SDL_WINDOWEVENT_LEAVE && !dragging) hud_set_pointer(-1);
        redraw = true;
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

// The monitor's refresh period as the display reports it (60 Hz when it reports none).
double refresh_period_ns() {
  SDL_DisplayMode mode;
  const int index = SDL_GetWindowDisplayIndex(window);
  int hz = 60;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0)
    hz = mode.refresh_rate;
  return 1e9 / hz;
}

// Hardware OpenGL needs a GPU's device node; without one, OpenGL would be Mesa's renderer on
// the processor, which costs far more than drawing the picture ourselves. SDL_RENDER_DRIVER
// set by the user decides instead.
bool want_software_path() {
  if (const char* driver = SDL_getenv("SDL_RENDER_DRIVER")) return std::string(driver) == "software";
  std::error_code ec;
  for (const char* node : {"/dev/dri", "/dev/nvidia0"})
    if (std::filesystem::exists(node, ec)) return false;
  return true;
}

// The first window's size on the first display (where a centred window opens), told once
// when it had to be smaller than asked, with what --crt and --border cannot do there.
FirstWindow first_size{0, 0, 1};

void choose_first_size() {
  SDL_Rect usable{0, 0, 0, 0}, whole{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
  if (SDL_GetDisplayBounds(0, &whole) != 0) whole = SDL_Rect{0, 0, 0, 0};
  first_size = first_window_size(opts.scale, opts.integer_scaling, usable.w, usable.h);
  for (const std::string& note : window_start_notes(opts, first_size, usable.w, usable.h, whole.w, whole.h))
    console_error(note);
}

bool create_window(ScanoutPath path, std::string& error) {
  if (path == ScanoutPath::software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window = SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, first_size.w, first_size.h,
                            flags);
  if (!window) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window, 160, 120);
  if (!scanout_open(window, opts, path, error)) {
    SDL_DestroyWindow(window);
    window = nullptr;
    return false;
  }
  return true;
}

// Draws the frame of retrace k (or the screen as it stands, before the first) and presents it.
int64_t show_frame(int64_t k) {
  // While a seek is under way the picture holds: the fast-forward's frames are never shown.
  const int64_t shown = viewer_seeking() ? -1 : frame_history_get(k, scan_screen, scan_table);
  // The heads-up line (F1, or a notice such as the A/V offset for two seconds): once it goes
  // away the picture is drawn again without it.
  static bool had_text = false;
  const std::string text = hud_text(hud_visible, flow_rate, steady_now_ns());
  // The timeline shows with F1's line, and while the pointer is over it (moved lately) or drags.
  if (hud_pointer() >= 0 && !dragging && SDL_GetTicks() - last_motion >= POINTER_IDLE_MS) hud_set_pointer(-1);
  const bool timeline = hud_visible || hud_pointer() >= 0;
  static bool had_timeline = false;
  if (scanout_draw(scan_screen, scan_table, text, timeline,
                   redraw || (had_text && text.empty()) || (had_timeline && !timeline)))
    scanout_present();
  had_text = !text.empty();
  had_timeline = timeline;
  redraw = false;
  return shown;
}

}  // namespace

bool window_open(const WindowOptions& options, std::string& error) {
  opts = options;
  if (opts.scale < 1) opts.scale = 1;
  // Ctrl+C is the program's own business (close_requested), not an SDL quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // With neither display named there is none to find: said at once, before SDL's probing of each
  // driver prints its own complaints.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    error = "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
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
  choose_first_size();
  const bool software = want_software_path();
  bool ok = create_window(software ? ScanoutPath::software : ScanoutPath::gpu, error);
  // The only OpenGL is a software one: the software path costs less.
  if (!ok && !software && error == "software OpenGL") ok = create_window(ScanoutPath::software, error);
  // No window surface to draw into (a platform without one): whatever renderer SDL has.
  if (!ok) ok = create_window(ScanoutPath::any_renderer, error);
  if (!ok) {
    window_close();
    return false;
  }
  x11_watch_window(window);
  covering_display = false;
  if (opts.fullscreen) toggle_fullscreen();
  SDL_StartTextInput();
  hud_visible = false;
  redraw = true;
  last_motion = SDL_GetTicks();
  return true;
}

void window_render() {
  // While the flow is fast-forwarded the window holds the picture it showed.
  if (!viewer_seeking()) snapshot_display(scan_screen, scan_table);
  const std::string text = hud_text(hud_visible, flow_rate, steady_now_ns());
  scanout_draw(scan_screen, scan_table, text, hud_visible, true);
}

void window_present() { scanout_present(); }

bool window_read_pixels(std::vector<uint8_t>& rgb, int& width, int& height) {
  if (!scanout_output_size(width, height)) return false;
  SDL_Renderer* renderer = scanout_renderer();
  rgb.resize(size_t(width) * height * 3);
  return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3) == 0;
}

void window_set_size(int width, int height) {
  if (!window) return;
  SDL_SetWindowSize(window, width, height);
  // The window system applies the size asynchronously: wait (briefly) until the output has it.
  const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
  int w = 0, h = 0;
  do {
    SDL_PumpEvents();
    scanout_output_size(w, h);
    if (w == width && h == height) break;
    SDL_Delay(5);
  } while (Clock::now() < until);
}

void window_close() {
  scanout_close();
  if (window) SDL_DestroyWindow(window);
  window = nullptr;
  // Only the video part: the music player may still hold SDL's audio.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

[[noreturn]] void window_connection_lost() {
  close_requested.store(true);
  retrace_clock_wake();
  while (exit_status.load() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  output_commit(frame_log_file);
  std::fflush(nullptr);
  std::_Exit(exit_status.load());
}

int run_window(const WindowOptions& options, void (*flow)()) {
  if (!options.frame_log.empty() && !(frame_log = output_create(frame_log_file, options.frame_log) ? frame_log_file.file : nullptr)) {
    console_error("cannot write the frame log \"" + options.frame_log + "\"");
    return 2;
  }
  std::string error;
  if (!window_open(options, error)) {
    console_error("cannot open a window: " + error + "; use --headless to run without a display");
    return 1;
  }
  main_thread = std::this_thread::get_id();
  close_on_interrupt_signals();
  frame_history_reset();
  retrace_clock_start();
  Platform window_platform = retrace_clock_platform();
  window_platform.present = [](const uint8_t* screen, const uint8_t* colour_table) {
    frame_history_keep(retrace_clock_index(), screen, colour_table);
  };
  window_platform.end = hand_over_exit;
  install_platform(window_platform);
  rate_since = Clock::now();
  std::thread([flow] {
    flow();
    hand_over_exit(0);
  }).detach();

  RefreshClock refresh;
  refresh.period_ns = refresh_period_ns();
  int64_t last_shown = -1;
  while (exit_status.load() < 0) {
    handle_events();
    if (close_requested.load()) retrace_clock_wake();
    if (x11_window_lost()) {
      // Destroyed from outside: nothing more to draw; the flow's shutdown ends the program.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    measure_rate();
    update_pointer();
    // This refresh's time: when the last present returned (vsync) or the timer woke us.
    const int64_t measured = steady_now_ns();
    const int64_t at = opts.pacing == Pacing::retrace ? measured : refresh_clock_tick(refresh, measured);
    // Frames are chosen on the play clock (it stands still while paused) from the retrace
    // clock's epoch, which moves when a jump's fast-forward goes live.
    const int64_t epoch = retrace_clock_epoch();
    const int64_t play_at = at - (measured - play_now_ns());
    const int64_t newest = frame_history_newest();
    if (newest < last_shown) last_shown = -1;   // the history started again after a jump
    const int64_t k = newest < 0 ? -1 : choose_frame(play_at, epoch, newest, last_shown);
    const int64_t shown = show_frame(k);
    if (shown >= 0) last_shown = shown;
    shown_retrace = last_shown;
    if (frame_log && shown >= 0)
      std::fprintf(frame_log, "%lld %lld %lld\n", static_cast<long long>(measured / 1000), static_cast<long long>(shown),
                   static_cast<long long>(newest));
    // The next refresh. With vsync the present has waited for it already; without (software
    // path, Xvfb, vsync off) an absolute-time sleep until the grid's next refresh, or with
    // retrace pacing until just after the next retrace's start.
    const int64_t now = steady_now_ns();
    int64_t next = 0;
    if (opts.pacing == Pacing::retrace) {
      const int64_t play = play_now_ns();
      next = viewer_paused() ? now + 5000000
                             : steady_ns_of_play(retrace_start_ns(retrace_covering(play - PACING_MARGIN_NS, epoch) + 1,
                                                                  epoch) + PACING_MARGIN_NS);
    } else {
      // Always up to the grid's refresh, however close: a refresh handled early picks the
      // frame of the grid's time, whose retrace may not have begun yet, and then shows the older
      // one and drops the due one at the next refresh (the drop gaps other than 6 or 7).
      next = refresh_clock_next(refresh);
      if (now >= next) next = 0;
    }
    if (next > now) sleep_until_ns(next);
  }
  finish(exit_status.load());
}
