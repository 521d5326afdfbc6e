// Antialiased lettering in DejaVu Sans Bold, drawn into canvases as coverage 0..255.
#pragma once
#include <string>

#include "content/canvas.h"

inline constexpr const char* FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// A copy beside the program (the Windows package ships one) is read in its place.
inline constexpr const char* FONT_BESIDE_PROGRAM = "fonts/DejaVuSans-Bold.ttf";

// `tracking` is extra space in pixels after every letter but the last.
double text_width(const std::string& utf8, double px, double tracking = 0.0);
// The largest size up to px at which the text is at most max_width wide.
double fit_text(const std::string& utf8, double px, double max_width, double tracking = 0.0);
// Draws the line with its left end at x and its baseline at y; pixels keep the larger value.
void draw_text(Gray& g, const std::string& utf8, double px, double x, double baseline, int value = 255,
               double tracking = 0.0);
void draw_text_centred(Gray& g, const std::string& utf8, double px, double centre_x, double baseline, int value = 255,
                       double tracking = 0.0);
void draw_text_right(Gray& g, const std::string& utf8, double px, double right_x, double baseline, int value = 255,
                     double tracking = 0.0);
