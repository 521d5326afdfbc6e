// True-colour pixels mapped onto a palette: each pixel gets the palette index of least squared
// RGB distance, the lowest index among equally near ones.
#pragma once
#include <cstdint>
#include <vector>

#include "tool/image.h"

// rgb holds 3 bytes a pixel; the result one index a pixel.
std::vector<uint8_t> map_to_palette(const std::vector<uint8_t>& rgb, const Palette8& palette);
