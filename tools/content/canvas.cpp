/*
 * Filters and combines integer intensity canvases and turns the result into a palette image. Most
 * functions rewrite the canvas they are given, and to_picture clamps to 0..255 at the end, so
 * values may leave that range in between.
 */
#include "content/canvas.h"

#include "content/palette.h"

#include <algorithm>

void blur(Gray& g, int radius, int passes) {
  if (radius <= 0) return;
  std::vector<int> line;
  for (int pass = 0; pass < passes; ++pass) {
    for (int dir = 0; dir < 2; ++dir) {
      const int n = dir == 0 ? g.width : g.height, lines = dir == 0 ? g.height : g.width;
      line.resize(size_t(n));
      for (int l = 0; l < lines; ++l) {
        auto px = [&](int i) -> int& { return dir == 0 ? g.at(i, l) : g.at(l, i); };
        // px writes straight into the canvas, so the window has to read from this copy of the row
        // or column.
        for (int i = 0; i < n; ++i) line[size_t(i)] = px(i);
        for (int i = 0; i < n; ++i) {
          int sum = 0;
          for (int k = -radius; k <= radius; ++k) {
            const int j = i + k;
            // Pixels outside count as 0 while the divisor stays fixed, so borders darken: at
            // radius 1, one pass along a row of 90 90 90 gives 60 90 60.
            sum += (j >= 0 && j < n) ? line[size_t(j)] : 0;
          }
          px(i) = sum / (2 * radius + 1);
        }
      }
    }
  }
}

void max_with(Gray& g, const Gray& other, int scale) {
  // The loop follows g's size, so other must have the same dimensions for the pixels to line up.
  for (size_t i = 0; i < g.v.size(); ++i) {
    const int o = other.v[i] * scale / 256;
    if (o > g.v[i]) g.v[i] = o;
  }
}

void render(Gray& g, int n, const std::function<double(double, double)>& f) {
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      double sum = 0.0;
      for (int sy = 0; sy < n; ++sy)
        for (int sx = 0; sx < n; ++sx) sum += f(x + (sx + 0.5) / n, y + (sy + 0.5) / n);
      const double value = sum / (n * n);
      g.at(x, y) = int(value < 0.0 ? 0.0 : value > 255.0 ? 255.0 : value + 0.5);
    }
}

void embolden(Gray& g, int radius) {
  if (radius <= 0) return;
  const Gray source = g;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      int best = 0;
      // The extra radius in the limit rounds the disc outwards: at radius 1 it is 2, so diagonal
      // neighbours count too.
      for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
          if (dx * dx + dy * dy <= radius * radius + radius && source.inside(x + dx, y + dy))
            best = std::max(best, source.at(x + dx, y + dy));
      g.at(x, y) = best;
    }
}

Gray glowing_text_layer(int width, int height, const std::function<void(Gray&)>& draw, int value, int halo_value,
                        int halo_radius, int bold) {
  Gray letters(width, height);
  draw(letters);
  embolden(letters, bold);
  Gray halo = letters;
  blur(halo, halo_radius);
  Gray out(width, height);
  for (size_t i = 0; i < out.v.size(); ++i) {
    const int lit = letters.v[i] * value / 255;
    // With halo_value 64, coverage 128 gives 64, and 255 gives 127, which the next line caps at
    // 64.
    const int glow = halo.v[i] * halo_value / 128;   // the blurred coverage of a stroke is about half
    out.v[i] = lit > glow ? lit : (glow > halo_value ? halo_value : glow);
  }
  return out;
}

IndexedImage to_picture(const Gray& g) {
  IndexedImage image(g.width, g.height);
  for (size_t i = 0; i < g.v.size(); ++i) image.pixels[i] = uint8_t(g.v[i] < 0 ? 0 : g.v[i] > 255 ? 255 : g.v[i]);
  image.palette = main_palette();
  return image;
}
