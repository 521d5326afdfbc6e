#pragma once
#include <cstdint>

// Decodes a PCX picture entry into exactly size bytes of destination and its palette (>> 2).
void load_picture(const char* name, uint8_t* destination, uint8_t* palette, int32_t size);
