#include "effects/zoom.h"

#include <cstring>

int32_t zoom_offset_x[321];
int32_t zoom_offset_y[201];
int32_t row_offset[201];

namespace {
constexpr int W = 320;
constexpr int H = 200;
constexpr int PICTURE_BYTES = W * H;
}  // namespace

void init_zoom_tables() {
  // The last entries stay 0: row_offset[200] = 0 makes a sample one row below the picture read
  // its first row.
  for (int n = 0; n < W; ++n) zoom_offset_x[n] = (W - n) >> 1;
  for (int n = 0; n < H; ++n) {
    zoom_offset_y[n] = (H - n) >> 1;
    row_offset[n] = W * n;
  }
}

void zoom_picture(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  // Positions are running sums advanced before each sample, with the integer offset added to
  // the double sum before truncation. Every row restarts the same column sum, so the column
  // indices are formed once.
  const double step_x = width / 320.0;
  const double step_y = height / 200.0;
  int32_t column[W];
  double sum_x = 0.0;
  for (int c = 0; c < W; ++c) {
    sum_x = sum_x + step_x;
    column[c] = int32_t(zoom_offset_x[width] + sum_x);
  }
  // At full width the columns are consecutive, and a window lower than the frame shows some
  // source rows on several destination rows: both are copies of what the sampling gives.
  bool consecutive = true;
  for (int c = 1; c < W; ++c) consecutive = consecutive && column[c] == column[0] + c;
  double sum_y = 0.0;
  int32_t previous_row = -1;
  for (int r = 0; r < H; ++r) {
    sum_y = sum_y + step_y;
    const int32_t source_row = int32_t(zoom_offset_y[height] + sum_y);
    uint8_t* out = destination + row_offset[r];
    if (source_row == previous_row) {
      std::memcpy(out, out - W, W);
      continue;
    }
    previous_row = source_row;
    const int32_t base = row_offset[source_row];
    if (consecutive) {
      std::memcpy(out, source + base + column[0], W - 1);
    } else {
      for (int c = 0; c < W - 1; ++c) out[c] = source[base + column[c]];
    }
    // Only the last column can reach one past the picture (full width, source row 199):
    // that sample wraps to the picture's first pixel, as row 200 wraps to row 0.
    int32_t last = base + column[W - 1];
    if (last >= PICTURE_BYTES) last -= PICTURE_BYTES;
    out[W - 1] = source[last];
  }
}
