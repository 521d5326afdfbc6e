// The window without X11 (Windows): nothing to watch, and full screen is the platform's own.
#include "window/window_internal.h"

void x11_watch_window(SDL_Window*) {}

bool x11_window_lost() { return false; }

bool x11_window_manager_running(SDL_Window*) { return true; }
