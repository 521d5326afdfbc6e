// Intensity canvases from which the built-in pictures are made: one int per pixel, where the
// value becomes the palette index (0..255) in the end.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tool/image.h"

struct Gray {
  int width = 0, height = 0;
  std::vector<int> v;
  Gray() = default;
  Gray(int w, int h, int fill = 0) : width(w), height(h), v(size_t(w) * h, fill) {}
  int& at(int x, int y) { return v[size_t(y) * width + x]; }
  int at(int x, int y) const { return v[size_t(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Box blur of the given radius, repeated passes times (three passes come close to a Gaussian).
void blur(Gray& g, int radius, int passes = 3);
// Each pixel becomes the largest of itself and scale/256 of the other canvas' pixel.
void max_with(Gray& g, const Gray& other, int scale = 256);
// Renders a function of the pixel position with n x n samples per pixel, averaged.
void render(Gray& g, int n, const std::function<double(double x, double y)>& f);
// Each pixel becomes the largest value within a disc of the given radius: strokes grow thicker.
void embolden(Gray& g, int radius);
// Text with a soft glow around it: the lettering at value, a halo that reaches halo_value. With
// bold > 0 the strokes are first thickened by that many pixels on each side.
Gray glowing_text_layer(int width, int height, const std::function<void(Gray&)>& draw, int value, int halo_value,
                        int halo_radius, int bold = 0);
IndexedImage to_picture(const Gray& g);
