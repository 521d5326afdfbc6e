/*
 * Checks zoom_picture, which shows a w by h window centred in a 320x200 picture stretched over the
 * whole frame. The fixture fills the offset tables before each test, and both zoom_picture's
 * reference loop and the table test read them. Since a wrong table entry could shift the reference
 * too, the tables are also compared with plain formulas, and chosen pixels with fixed source
 * coordinates.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "effects/zoom.h"

namespace {

constexpr int W = 320;
constexpr int FRAME = 64000;
using Frame = std::vector<uint8_t>;

struct Zoom : ::testing::Test {
  void SetUp() override { init_zoom_tables(); }
};

// The literal sampling loop with running double sums; the one sample past the picture wraps
// to its first pixel.
void naive_zoom(const uint8_t* source, uint8_t* destination, int w, int h) {
  const double step_x = w / 320.0, step_y = h / 200.0;
  double sum_y = 0.0;
  for (int r = 0; r < 200; ++r) {
    // Stepping before sampling puts the first sample one step in: at h = 200 row 0 shows source
    // row 1, and row 199 reaches 200, where row_offset is 0, so it shows source row 0.
    sum_y = sum_y + step_y;
    const int source_row = int(zoom_offset_y[h] + sum_y);
    double sum_x = 0.0;
    for (int c = 0; c < 320; ++c) {
      sum_x = sum_x + step_x;
      const int source_column = int(zoom_offset_x[w] + sum_x);
      const int index = row_offset[source_row] + source_column;
      // Only source row 199 with column 320 gives 64000, as 199 * 320 + 320; on earlier rows
      // column 320 runs on into the next row's first pixel.
      destination[row_offset[r] + c] = source[index == FRAME ? 0 : index];
    }
  }
}

// Which source index each destination pixel shows: two zooms of pictures that hold the low
// and the high byte of their own index.
std::vector<int> sampled_indices(int w, int h) {
  Frame low(FRAME), high(FRAME), out_low(FRAME), out_high(FRAME);
  for (int i = 0; i < FRAME; ++i) {
    low[i] = uint8_t(i & 255);
    high[i] = uint8_t(i >> 8);
  }
  zoom_picture(low.data(), out_low.data(), w, h);
  zoom_picture(high.data(), out_high.data(), w, h);
  std::vector<int> index(FRAME);
  // One byte cannot hold an index up to 63999, so index 16050 travels as 62 and 178 and returns as
  // 62 * 256 + 178.
  for (int i = 0; i < FRAME; ++i) index[i] = out_high[i] << 8 | out_low[i];
  return index;
}

TEST_F(Zoom, TablesHoldCentringAndRowOffsetsWithZeroLastEntries) {
  for (int n = 0; n < 320; ++n) ASSERT_EQ(zoom_offset_x[n], (320 - n) >> 1) << n;
  for (int n = 0; n < 200; ++n) {
    ASSERT_EQ(zoom_offset_y[n], (200 - n) >> 1) << n;
    ASSERT_EQ(row_offset[n], 320 * n) << n;
  }
  EXPECT_EQ(zoom_offset_x[320], 0);
  EXPECT_EQ(zoom_offset_y[200], 0);
  EXPECT_EQ(row_offset[200], 0);
}

TEST_F(Zoom, SamplesOneStepInsideTheWindow) {
  struct Case {
    int w, h, c, r, source_x, source_y;
  };
  const Case cases[] = {
      {160, 100, 0, 0, 80, 50},   {160, 100, 1, 0, 81, 50},   {160, 100, 319, 0, 240, 50},
      {160, 100, 0, 199, 80, 150},
      {320, 200, 0, 0, 1, 1},     {320, 200, 318, 0, 319, 1}, {320, 200, 319, 0, 0, 2},
      {320, 200, 5, 199, 6, 0},   {320, 200, 319, 199, 0, 1},
      {320, 200, 319, 198, 0, 0},  // index 64000 wraps to the first pixel
      {240, 150, 0, 0, 40, 25},   {240, 150, 319, 199, 280, 175}, {240, 150, 319, 0, 280, 25},
      {240, 150, 0, 199, 40, 175},
      {320, 151, 0, 199, 1, 174},  // 200 additions of 0.755 end just below 151
      {319, 200, 319, 0, 318, 1},  // 320 additions of 319/320 end just below 319
      {1, 1, 0, 0, 159, 99},
  };
  for (const Case& c : cases) {
    const std::vector<int> index = sampled_indices(c.w, c.h);
    const int got = index[W * c.r + c.c];
    EXPECT_EQ(got, W * c.source_y + c.source_x)
        << c.w << "x" << c.h << " destination (" << c.c << "," << c.r << ") shows (" << got % W << ","
        << got / W << ")";
  }
}

TEST_F(Zoom, MatchesTheRunningSumLoopForEveryWidthAndHeight) {
  std::mt19937 rng(7);
  Frame source(FRAME);
  for (uint8_t& v : source) v = uint8_t(rng());
  Frame want(FRAME), got(FRAME);
  auto check = [&](int w, int h) {
    naive_zoom(source.data(), want.data(), w, h);
    zoom_picture(source.data(), got.data(), w, h);
    return got == want;
  };
  // Height 200 takes the last row through the zero table entry, while 151 depends on the rounding
  // of the summed steps.
  for (int w = 1; w <= 320; ++w) {
    ASSERT_TRUE(check(w, 200)) << w << "x200";
    ASSERT_TRUE(check(w, 151)) << w << "x151";
  }
  for (int h = 1; h <= 200; ++h) {
    ASSERT_TRUE(check(320, h)) << "320x" << h;
    ASSERT_TRUE(check(239, h)) << "239x" << h;
  }
}

}  // namespace
