// PNG files of RGB pictures (capture frames, screenshots).
#pragma once
#include <cstdint>
#include <string>

bool write_png_file(const std::string& path, const uint8_t* rgb, int width, int height);
// Writes under path + ".part" and renames it into place, so that a complete file is all that
// ever has the name; false (the temporary file removed) when anything fails.
bool save_png_file(const std::string& path, const uint8_t* rgb, int width, int height);
