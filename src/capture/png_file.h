// PNG files of RGB pictures (capture frames, screenshots).
#pragma once
#include <cstdint>
#include <string>

// Writes the picture to path as an output file (base/output_file.h): under a temporary name
// renamed into place when complete; false (the temporary removed, path untouched) when anything
// fails.
bool save_png_file(const std::string& path, const uint8_t* rgb, int width, int height);
