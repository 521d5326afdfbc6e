// In-place frame filters: one ascending pass over the frame as a linear array.
#pragma once
#include <cstdint>

void blur_cross(uint8_t* frame);
void blur_horizontal(uint8_t* frame);
void blur_vertical(uint8_t* frame);
void glow_title();   // adds pic_title rows 1..79 onto blur_frame rows 63..141 and blurs them
