// The real-time window backend: a window that scans out screen through the colour table at the
// monitor's refresh, the retrace clock on the steady clock, and the keyboard as DOS
// console codes. The flow of the demonstration runs on its own thread; the window on the main
// thread. No SDL types here: only the sdl_*.cpp files know SDL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "display/scaling.h"

// monitor: each refresh shows the frame its time falls in; retrace: each frame is presented at
// its own retrace time (vsync off), for variable-refresh screens.
enum class Pacing { monitor, retrace };
// automatic: on with monitor pacing, off with retrace pacing; adaptive: late frames tear
// instead of waiting (OpenGL swap interval -1).
enum class Vsync { automatic, on, off, adaptive };

struct WindowOptions {
  int scale = 3;                   // initial size: 320*scale x 240*scale (4:3)
  bool fullscreen = false;         // start in desktop full screen
  bool integer_scaling = false;    // whole pixel heights per picture line
  bool border = false;             // letterbox in colour-table entry 0, as the overscan shows it
  bool screenshot_aspect = false;  // F12 saves a 1280x960 enlargement instead of 320x200
  Scaling scaling = Scaling::sharp;
  bool crt = false;                // darkened double-scan lines when the picture is >= 800 high
  Pacing pacing = Pacing::monitor;
  Vsync vsync = Vsync::automatic;
  std::string frame_log;           // one line per refresh: time (us), frame shown, newest frame
  std::string screenshot_dir;      // where F12 saves; empty: the current folder
};

// Opens the window, installs the retrace clock and the END_EXIT hook, runs flow on its own thread
// and the event loop and scan-out on the calling (main) thread. When the flow ends the program
// (end_program on any thread), the window is torn down and the process ends with that status;
// a flow that returns ends it with 0. Returns only when no window can be opened: a message
// naming --headless on standard error, status 1.
int run_window(const WindowOptions& options, void (*flow)());

// Heads-up line (F1): what the flow reports (the scene it reads from current_scene). Callable
// from any thread; defined in the display library itself (no SDL), so headless builds and tests
// link them too.
void hud_set_status(int position, int row);
// A restart of the flow: the status it starts from (-1 -1: not known before its first read) and
// no sync command yet.
void hud_restart(int position, int row);
// Every synchronisation command: the last one other than 0 and when, and whether 0 comes on
// every row.
void hud_set_sync(int command);
// The song's timeline (before run_window): the rows of each order position and the length of
// a row, for the elapsed and total time and the timeline bar.
void hud_set_song(const std::vector<int>& rows_per_position, double seconds_per_row);
void hud_set_data_folder(const std::string& folder);   // where the data files are read from; before run_window

// --- The window's parts, for run_window and the tests (main thread only) ---
bool window_open(const WindowOptions& options, std::string& error);
// Snapshot of screen and colour table drawn into the window (letterbox, HUD), not yet shown.
void window_render();
void window_present();
// The window content as last rendered (before window_present): RGB, row-major.
bool window_read_pixels(std::vector<uint8_t>& rgb, int& width, int& height);
void window_set_size(int width, int height);
void window_close();

// --- Pure helpers ---
// Retrace k starts at epoch + k*p, p = DOTS_PER_FRAME / DOT_CLOCK_HZ s. The first nanosecond at or after
// the start of the first retrace strictly after now (a call during a retrace waits for the next).
int64_t next_retrace_ns(int64_t now_ns, int64_t epoch_ns);

struct ViewRect {
  int x, y, w, h;
};
// Where the 320x200 picture goes in a window of this size: 4:3, centred. Integer scaling gives
// every picture column and line the same whole number of window pixels, the two factors in a
// ratio as near 6/5 (the 4:3 shape) as fits (falls back to the plain fit when the window is
// smaller than 320x200).
ViewRect letterbox_rect(int window_w, int window_h, bool integer_scaling);

// The first window: 320*scale x 240*scale, or with integer scaling 320*scale wide and as high
// as the whole-factor picture nearest 4:3 at that width (no bars). The largest scale from the
// asked one down that fits the display's usable area (usable 0x0: unknown, the scale asked
// for); scale 1 when none fits.
struct FirstWindow {
  int w, h, scale;
};
FirstWindow first_window_size(int scale, bool integer_scaling, int usable_w, int usable_h);
// What the user is told at the start about options that cannot apply as asked: the scale made
// smaller to fit, --crt on a picture under CRT_MIN_HEIGHT lines, --border on a picture that
// leaves no bars. display_w/h: the whole screen (full screen's size).
std::vector<std::string> window_start_notes(const WindowOptions& options, const FirstWindow& first, int usable_w,
                                            int usable_h, int display_w, int display_h);

// DOS console codes for a key press (SDL key code and modifier state): 1 code, 2 (0 then the
// PC scan code), or 0 for keys that produce text (they come as text) or are not mapped.
int dos_codes_for_key(int32_t sdl_keycode, uint16_t sdl_mod, int codes[2]);
// The codes of typed text (UTF-8, from a text-input event): printable ASCII as itself, the
// accented letters code page 437 has as their code there; anything else is dropped.
std::vector<int> dos_codes_for_text(const char* utf8);

// The first free screenshot name retrace-NNNN.png in this folder.
std::string next_screenshot_name(const std::string& folder);
