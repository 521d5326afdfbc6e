// The screen as RGB pictures: through the colour table, scaled nearest-neighbour. Shared by
// the capture sinks and the window's screenshots.
#pragma once
#include <cstdint>
#include <vector>

// A 6-bit colour-table value as 8 bits: v*255/63.
inline uint8_t dac_to_8bit(uint8_t v) { return uint8_t((v & 63) * 255 / 63); }

// Screen through the colour table, scaled nearest-neighbour to width x height; RGB, row-major.
void render_rgb(const uint8_t* screen, const uint8_t* colour_table, int width, int height,
                std::vector<uint8_t>& rgb);
