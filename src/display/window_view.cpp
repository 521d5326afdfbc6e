// Where the picture goes in the window, and the names of screenshots.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "display/mode13h.h"
#include "display/window.h"

ViewRect letterbox_rect(int window_w, int window_h, bool integer_scaling) {
  const int W = window_w > 0 ? window_w : 1;
  const int H = window_h > 0 ? window_h : 1;
  ViewRect r{0, 0, 0, 0};
  if (integer_scaling) {
    // Whole factors on both axes: the most picture lines that fit, and the column factor whose
    // ratio to it is nearest 6/5 (square pixels to 3/2 allowed), the wider on a tie.
    const int max_x = W / SCREEN_WIDTH, max_y = H / SCREEN_HEIGHT;
    for (int fy = max_y; fy >= 1 && r.h == 0; --fy) {
      double best = 0;
      for (int fx = 1; fx <= max_x; ++fx) {
        const double ratio = double(fy) / fx;
        if (ratio < 1 || ratio > 1.5) continue;
        const double error = std::fabs(std::log(ratio / 1.2));
        if (r.w == 0 || error <= best + 1e-9) {
          best = error;
          r.w = SCREEN_WIDTH * fx;
          r.h = SCREEN_HEIGHT * fy;
        }
      }
    }
  }
  if (r.h == 0) {
    // The largest 4:3 rectangle, sides rounded to the nearest pixel.
    if (int64_t(W) * 3 >= int64_t(H) * 4) {
      r.h = H;
      r.w = int((int64_t(H) * 4 + 1) / 3);
    } else {
      r.w = W;
      r.h = int((int64_t(W) * 3 + 2) / 4);
    }
    if (r.w < 1) r.w = 1;
    if (r.h < 1) r.h = 1;
  }
  r.x = (W - r.w) / 2;
  r.y = (H - r.h) / 2;
  return r;
}

std::string next_screenshot_name(const std::string& folder) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "retrace-%04d.png", n);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path(folder) / name, ec) && !ec) return name;
  }
  return "";
}
