/*
 * Turns a screen of colour numbers into a scaled RGB picture, converting the colour table once
 * beforehand so that the pixel loop only copies bytes.
 */
#include "base/rgb_scaler.h"

#include <cstring>

#include "base/mode13h.h"

void render_rgb(const uint8_t* scr, const uint8_t* table, int width, int height, std::vector<uint8_t>& out) {
  uint8_t colours[256][3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) colours[i][c] = dac_to_8bit(table[3 * i + c]);
  std::vector<int> column(width);
  // Rounds down to the source column: at width 640, x = 5 reads column 2 and x = 639 reads 319.
  for (int x = 0; x < width; ++x) column[x] = x * SCREEN_WIDTH / width;
  const size_t stride = size_t(width) * 3;
  out.resize(stride * height);
  // No source row is -1, so the first row is drawn in full before any copy looks one row back.
  int previous_source = -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* p = out.data() + stride * y;
    const int source = y * SCREEN_HEIGHT / height;
    if (source == previous_source) {
      std::memcpy(p, p - stride, stride);  // nearest-neighbour: the same source row again
      continue;
    }
    previous_source = source;
    const uint8_t* row = scr + SCREEN_WIDTH * source;
    for (int x = 0; x < width; ++x) {
      const uint8_t* c = colours[row[column[x]]];
      *p++ = c[0];
      *p++ = c[1];
      *p++ = c[2];
    }
  }
}
