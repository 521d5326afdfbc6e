// Shared between the window backend's files (the clock, the heads-up line, the window); no SDL types.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Sets the clock's epoch to now and installs it as realtime_wait_retrace; read_key then waits
// for keys.
void retrace_clock_start();
// Wakes a retrace wait so that it notices close_requested.
void retrace_clock_wake();
// Retrace waits completed so far (the heads-up line's frame rate).
int64_t retrace_waits();

// The heads-up line's text from the values the flow reported and the measured rate.
std::string hud_line(double frames_per_second);
// What the window shows with F1 off: "SEEKING", "PAUSED", or the volume for two seconds after a
// change; empty when none applies.
std::string hud_note();
void hud_show_volume();
// What the window shows at now_ns: the line when F1 has it on (else hud_note), and for two
// seconds after [ or ] the picture offset (alone when nothing else shows). Empty: nothing.
std::string hud_text(bool line_on, double frames_per_second, int64_t now_ns);
// Where the music stands on its timeline (0..1) and the scene boundaries on it.
double hud_elapsed_fraction();
std::vector<double> hud_scene_marks();

struct SDL_Renderer;
// Draws the heads-up line over the window's top-left corner, wrapped to the window's width.
void hud_draw(SDL_Renderer* renderer, const std::string& text, int output_w, int output_h);
// The timeline bar along the bottom edge, the scene boundaries marked.
void hud_draw_timeline(SDL_Renderer* renderer, int output_w, int output_h);
