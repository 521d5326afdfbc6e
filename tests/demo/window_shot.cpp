/*
 * Both public calls look the window up afresh among the root's children, over one shared
 * connection, and the shot then copies its pixels out as packed RGB.
 */
#include "window_shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Opened on the first call and kept; a failed open stays null and is not retried.
Display* x_display() {
  static Display* x = XOpenDisplay(nullptr);
  return x;
}

Window program_window(int& w, int& h) {
  Display* x = x_display();
  w = h = 0;
  if (!x) return 0;
  Window root = DefaultRootWindow(x), parent = 0, *children = nullptr, best = 0;
  unsigned n = 0;
  XQueryTree(x, root, &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    // Since w and h hold the best size so far, a tie keeps the earlier child.
    if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable && a.width * a.height > w * h) {
      best = children[i];
      w = a.width;
      h = a.height;
    }
  }
  if (children) XFree(children);
  return best;
}

}  // namespace

bool x_window_size(int& w, int& h) { return program_window(w, h) != 0; }

bool x_window_shot(Shot& shot) {
  const Window win = program_window(shot.w, shot.h);
  if (!win) return false;
  XImage* image = XGetImage(x_display(), win, 0, 0, unsigned(shot.w), unsigned(shot.h), AllPlanes, ZPixmap);
  if (!image) return false;
  shot.rgb.resize(size_t(shot.w) * shot.h * 3);
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      uint8_t* out = &shot.rgb[(size_t(y) * shot.w + x) * 3];
      // With masks ff0000, ff00 and ff, pixel 0x123456 gives bytes 0x12, 0x34, 0x56.
      out[0] = uint8_t((p & image->red_mask) >> 16);
      out[1] = uint8_t((p & image->green_mask) >> 8);
      out[2] = uint8_t(p & image->blue_mask);
    }
  XDestroyImage(image);
  return true;
}
