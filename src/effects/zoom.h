// The picture zoomer: a centred window of a 320x200 picture enlarged onto a whole frame.
#pragma once
#include <cstdint>

extern int32_t zoom_offset_x[321];
extern int32_t zoom_offset_y[201];
extern int32_t row_offset[201];

void init_zoom_tables();
void zoom_picture(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);
