// Where the picture goes in the window, and the names of screenshots.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/mode13h.h"
#include "window/window.h"
#include "window/window_view.h"

// A size of zero or less counts as 1, so the result is at least 1x1. Integer scaling in 1920x1080
// allows up to 6 columns and 5 lines per picture pixel. At 5 lines, 4 columns (ratio 1.25) beat 5
// (ratio 1), giving 1280x1000 at 320,40.
ViewRect letterbox_rect(int window_w, int window_h, bool integer_scaling) {
  const int W = window_w > 0 ? window_w : 1;
  const int H = window_h > 0 ? window_h : 1;
  ViewRect r{0, 0, 0, 0};
  if (integer_scaling) {
    // Whole factors on both axes: the most picture lines that fit, and the column factor whose
    // ratio to it is nearest 6/5 (square pixels to 3/2 allowed), the wider on a tie.
    const int max_x = W / SCREEN_WIDTH, max_y = H / SCREEN_HEIGHT;
    // Stops at the first line factor with a usable column factor. In a 320x1000 window, 5 down to
    // 2 are all too tall for one column, so it ends at 320x200.
    for (int fy = max_y; fy >= 1 && r.h == 0; --fy) {
      double best = 0;
      for (int fx = 1; fx <= max_x; ++fx) {
        const double ratio = double(fy) / fx;
        if (ratio < 1 || ratio > 1.5) continue;
        // The logarithm weighs too tall and too flat by the same factor equally.
        const double error = std::fabs(std::log(ratio / 1.2));
        if (r.w == 0 || error <= best + 1e-9) {
          best = error;
          r.w = SCREEN_WIDTH * fx;
          r.h = SCREEN_HEIGHT * fy;
        }
      }
    }
  }
  // With integer scaling this is reached only when the window is under 320 wide or 200 high, as
  // factors 1 and 1 are acceptable.
  if (r.h == 0) {
    // The largest 4:3 rectangle, sides rounded to the nearest pixel.
    if (int64_t(W) * 3 >= int64_t(H) * 4) {
      r.h = H;
      // The products are 64-bit so large sizes cannot overflow. Adding 1 rounds thirds to the
      // nearest: height 200 gives 801 / 3 = 267.
      r.w = int((int64_t(H) * 4 + 1) / 3);
    } else {
      r.w = W;
      r.h = int((int64_t(W) * 3 + 2) / 4);
    }
    if (r.w < 1) r.w = 1;
    if (r.h < 1) r.h = 1;
  }
  // An odd spare pixel goes to the right or the bottom.
  r.x = (W - r.w) / 2;
  r.y = (H - r.h) / 2;
  return r;
}

namespace {

FirstWindow window_at_scale(int scale, bool integer_scaling) {
  if (!integer_scaling) return {SCREEN_WIDTH * scale, 240 * scale, scale};
  // The line factor whose ratio to the column factor is nearest 6/5 (1 to 3/2), the fewer
  // lines on a tie: the picture the letterbox gives such a window fills it.
  int best = scale;
  // Scale 3 tries 3 and 4 lines and takes 4, a 960x800 window; scale 2 keeps 2, which is 640x400.
  for (int fy = scale; 2 * fy <= 3 * scale; ++fy)
    if (std::fabs(std::log(double(fy) / scale / 1.2)) < std::fabs(std::log(double(best) / scale / 1.2)) - 1e-9) best = fy;
  return {SCREEN_WIDTH * scale, SCREEN_HEIGHT * best, scale};
}

std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

FirstWindow first_window_size(int scale, bool integer_scaling, int usable_w, int usable_h) {
  if (scale < 1) scale = 1;
  FirstWindow f = window_at_scale(scale, integer_scaling);
  // An unknown usable area leaves the scale as asked. Otherwise it steps down: integer scale 3
  // (960x800) in 1000x700 becomes scale 2 (640x400).
  if (usable_w <= 0 || usable_h <= 0) return f;
  while (f.scale > 1 && (f.w > usable_w || f.h > usable_h)) f = window_at_scale(f.scale - 1, integer_scaling);
  return f;
}

std::vector<std::string> window_start_notes(const WindowOptions& o, const FirstWindow& first, int usable_w,
                                            int usable_h, int display_w, int display_h) {
  std::vector<std::string> notes;
  if (first.scale < o.scale) {
    const FirstWindow asked = window_at_scale(o.scale, o.integer_scaling);
    notes.push_back("scale " + std::to_string(o.scale) + " (" + size_text(asked.w, asked.h) +
                    ") does not fit the screen's usable " + size_text(usable_w, usable_h) +
                    ": the window opens at scale " + std::to_string(first.scale) + " (" +
                    size_text(first.w, first.h) + ")");
  }
  // Without a known display size the notes judge the first window, even if full screen was asked
  // for.
  const bool full = o.fullscreen && display_w > 0 && display_h > 0;
  const int w = full ? display_w : first.w, h = full ? display_h : first.h;
  const ViewRect v = letterbox_rect(w, h, o.integer_scaling);
  if (o.crt && v.h < CRT_MIN_HEIGHT) {
    // A larger window is suggested only if the whole display would give a high enough picture.
    const bool can_grow = !full && display_h > 0 && letterbox_rect(display_w, display_h, o.integer_scaling).h >= CRT_MIN_HEIGHT;
    notes.push_back("--crt draws its lines on a picture at least " + std::to_string(CRT_MIN_HEIGHT) +
                    " lines high; this one is " + std::to_string(v.h) +
                    (can_grow ? ": they show in a larger window or in full screen (F11)" : ", so they do not show"));
  }
  if (o.border && v.w == w && v.h == h)
    notes.push_back("--border paints the bars beside the picture in colour 0; this " +
                    std::string(full ? "screen" : "window") + " (" + size_text(w, h) +
                    ") leaves none: they show when its shape differs from the picture's");
  return notes;
}

// Numbers are tried from 1, so a gap left by a deleted file is used again. The result is empty
// when all 9999 names fail; the file itself is not created here.
std::string next_screenshot_name(const std::string& folder) {
  for (int n = 1; n <= 9999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "retrace-%04d.png", n);
    std::error_code ec;
    // A name whose check reports an error is passed over, not taken as free.
    if (!std::filesystem::exists(std::filesystem::path(folder) / name, ec) && !ec) return name;
  }
  return "";
}
