// PNG pictures through libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool/image.h"

struct PngImage {
  int width = 0, height = 0;
  bool paletted = false;
  IndexedImage indexed;          // when paletted
  std::vector<uint8_t> rgb;      // when not: width * height * 3
};

PngImage read_png(const std::string& path);
void write_png_indexed(const std::string& path, const IndexedImage& image);
void write_png_rgb(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
