// Shared between the window backend's files (the clock, the heads-up line, the window); no SDL types.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Retrace k starts at epoch + k*p, p = DOTS_PER_FRAME / DOT_CLOCK_HZ s. The first nanosecond at or after
// the start of the first retrace strictly after now (a call during a retrace waits for the next).
int64_t next_retrace_ns(int64_t now_ns, int64_t epoch_ns);

// Sets the clock's epoch to now; read_key then waits for keys.
void retrace_clock_start();
// The clock's operations of the window's platform: the retrace wait, the music time, the
// go-live.
struct Platform retrace_clock_platform();
// Wakes a retrace wait so that it notices close_requested.
void retrace_clock_wake();
// Retrace waits completed so far (the heads-up line's frame rate).
int64_t retrace_waits();
// The clock's epoch (retrace 0 starts there) and the retrace the last wait returned at (-1
// before the first).
int64_t retrace_clock_epoch();
int64_t retrace_clock_index();

// The heads-up font has a glyph of its own for this character (any other shows as '?').
bool hud_font_has(char c);

struct SDL_Renderer;
// Draws the heads-up line over the window's top-left corner, wrapped to the window's width.
void hud_draw(SDL_Renderer* renderer, const std::string& text, int output_w, int output_h);
// The timeline bar along the bottom edge, the scene boundaries marked, and the pointer's mark.
void hud_draw_timeline(SDL_Renderer* renderer, int output_w, int output_h);
// The bar's height in output pixels.
int hud_timeline_height(int output_h);

struct SDL_Window;
// X11 (no-ops elsewhere): catches the errors that follow the window's destruction from outside
// (they request a close) and the loss of the connection.
void x11_watch_window(SDL_Window* window);
bool x11_window_lost();
bool x11_window_manager_running(SDL_Window* window);
// The connection to the display is gone: waits for the flow's clean shutdown, then ends the
// process with its status without touching the display again.
[[noreturn]] void window_connection_lost();

// The window's picture (sdl_scanout.cpp). Opening on the gpu path fails with "software
// OpenGL" when the only OpenGL is a software one (the caller then reopens on the software
// path); any_renderer takes whatever renderer SDL has (when the software path has no surface).
enum class ScanoutPath { gpu, software, any_renderer };
bool scanout_open(SDL_Window* window, const struct WindowOptions& options, ScanoutPath path, std::string& error);
SDL_Renderer* scanout_renderer();
// The size drawn into (the software path follows the window's surface to a new size).
bool scanout_output_size(int& width, int& height);
// Draws the frame (letterbox, scaling, CRT lines, heads-up line); false when the software path
// had nothing new to draw (nothing to present then). force: draw even so (window exposed).
// hud_text: the heads-up line (empty: none); timeline: the timeline bar along the bottom edge.
bool scanout_draw(const uint8_t* screen, const uint8_t* colour_table, const std::string& hud_text, bool timeline,
                  bool force);
void scanout_present();
void scanout_close();
