// Where the picture goes in the window and what the first window is: plain arithmetic on sizes,
// for the window and its tests; no SDL.
#pragma once
#include <string>
#include <vector>

#include "window/window.h"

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

// The first free screenshot name retrace-NNNN.png in this folder.
std::string next_screenshot_name(const std::string& folder);
