// The real-time window backend: a window that scans out screen through the colour table at the
// monitor's refresh, the retrace clock on the steady clock, and the keyboard as DOS
// console codes. The flow of the demonstration runs on its own thread; the window on the main
// thread. No SDL types here: only the sdl_*.cpp files know SDL.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "window/scaling.h"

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

// --- The window's parts, for run_window and the tests (main thread only) ---
bool window_open(const WindowOptions& options, std::string& error);
// Snapshot of screen and colour table drawn into the window (letterbox, HUD), not yet shown.
void window_render();
void window_present();
// The window content as last rendered (before window_present): RGB, row-major.
bool window_read_pixels(std::vector<uint8_t>& rgb, int& width, int& height);
void window_set_size(int width, int height);
void window_close();
