// Where the picture goes in the window, and the names of screenshots.
#include <cstdio>
#include <filesystem>

#include "display/window.h"

ViewRect letterbox_rect(int window_w, int window_h, bool integer_scaling) {
  const int W = window_w > 0 ? window_w : 1;
  const int H = window_h > 0 ? window_h : 1;
  ViewRect r{0, 0, 0, 0};
  if (integer_scaling) {
    // m window lines per picture line; the 4:3 picture of 200*m lines is 800*m/3 wide.
    int m = H / 200;
    while (m >= 1 && (800 * m + 1) / 3 > W) --m;
    if (m >= 1) {
      r.w = (800 * m + 1) / 3;
      r.h = 200 * m;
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
