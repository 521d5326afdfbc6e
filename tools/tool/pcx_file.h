// 256-colour PCX pictures: header, run-length-encoded scan lines, 0x0C and the palette.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool/image.h"

std::vector<uint8_t> encode_pcx(const IndexedImage& image);
// Decodes a picture; the size is the header's unless width and height are given (> 0).
// Throws for data that end before the picture or its palette is complete.
IndexedImage decode_pcx(const std::vector<uint8_t>& data, int width = 0, int height = 0);

// The number of pixels the program reads from a picture entry of this name (64000 for the
// pictures, 320x81 for title.pcx, 30x200 for kerrokst.pcx, 256x256 for the textures); 0 for a
// name the program does not read.
int pcx_pixels_for_name(const std::string& name);
// Throws unless data is a 256-colour PCX picture whose pixel data hold the pixels its entry
// name needs (for another name, the size of its header), with a palette after them.
void check_pcx_entry(const std::string& name, const std::vector<uint8_t>& data);
