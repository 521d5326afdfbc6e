// 256-colour PCX pictures: header, run-length-encoded scan lines, 0x0C and the palette.
#pragma once
#include <cstdint>
#include <vector>

#include "tool/image.h"

std::vector<uint8_t> encode_pcx(const IndexedImage& image);
// Decodes a picture; the size is the header's unless width and height are given (> 0).
// Throws for data that end before the picture or its palette is complete.
IndexedImage decode_pcx(const std::vector<uint8_t>& data, int width = 0, int height = 0);
