// What the window needs from X11 beyond SDL: an error handler that turns the window's
// destruction from outside (another client destroying it) into a close request instead of
// Xlib's exit with status 1, and whether a window manager runs (full screen needs one).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>

#include "machine/program_end.h"
#include "window/window_internal.h"

namespace {

std::atomic<bool> lost{false};

Display* display_of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

int on_error(Display*, XErrorEvent* e) {
  // A request on a window or drawable that no longer exists: the window was destroyed.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    lost.store(true);
    close_requested.store(true);
  }
  return 0;
}

int on_io_error(Display*) { window_connection_lost(); }

}  // namespace

void x11_watch_window(SDL_Window* window) {
  if (!display_of(window)) return;
  XSetErrorHandler(on_error);
  XSetIOErrorHandler(on_io_error);
}

bool x11_window_lost() { return lost.load(); }

bool x11_window_manager_running(SDL_Window* window) {
  Display* d = display_of(window);
  if (!d) return true;   // not X11: the platform's own full screen
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &items,
                                    &after, &data);
  const bool running = rc == Success && type == XA_WINDOW && items == 1;
  if (data) XFree(data);
  return running;
}
