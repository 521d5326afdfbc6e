// In-place frame filters: one ascending pass over the frame as a linear array.
#pragma once
#include <cstdint>

void blur_cross(uint8_t* frame);
void blur_horizontal(uint8_t* frame);
void blur_vertical(uint8_t* frame);
// Adds rows 1..79 of the 320 x 81 title onto frame rows 63..141, each before blurring it in place.
void glow_title(uint8_t* title, uint8_t* frame);
