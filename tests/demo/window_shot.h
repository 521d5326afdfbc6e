// The program's window as the X server shows it, read over a connection of the caller's own
// (a test's driver thread beside the window's). Kept apart: X11's headers define names that
// clash with the test framework's.
#pragma once
#include <cstdint>
#include <vector>

struct Shot {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;   // RGB rows
};

// The largest mapped top-level window (the program's: there is no window manager); false when
// there is none or it cannot be read.
bool x_window_size(int& w, int& h);
bool x_window_shot(Shot& shot);
