// Antialiased lettering in DejaVu Sans Bold, drawn into canvases as coverage 0..255.
#pragma once
#include <string>

#include "content/canvas.h"

inline constexpr const char* FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

double text_width(const std::string& utf8, double px);
// The largest size up to px at which the text is at most max_width wide.
double fit_text(const std::string& utf8, double px, double max_width);
// Draws the line with its left end at x and its baseline at y; pixels keep the larger value.
void draw_text(Gray& g, const std::string& utf8, double px, double x, double baseline, int value = 255);
void draw_text_centred(Gray& g, const std::string& utf8, double px, double centre_x, double baseline, int value = 255);
void draw_text_right(Gray& g, const std::string& utf8, double px, double right_x, double baseline, int value = 255);
