// Sharp and nearest enlargement and the CRT lines, on the CPU path.
#include <gtest/gtest.h>

#include <vector>

#include "base/mode13h.h"
#include "window/scaling.h"
#include "pixel_runs.h"

namespace {

// A 320x200 opaque picture whose neighbouring pixels all differ.
std::vector<uint32_t> hashed_picture() {
  std::vector<uint32_t> picture(FRAME_BYTES);
  for (int i = 0; i < FRAME_BYTES; ++i) picture[size_t(i)] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  return picture;
}

bool black_or_white(uint32_t c) { return c == 0xFF000000u || c == 0xFFFFFFFFu; }

TEST(SharpScaling, EverySourceLineCoversTheFloorOrCeilingOfTheFactor) {
  std::vector<uint32_t> picture(FRAME_BYTES);
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) picture[size_t(y * SCREEN_WIDTH + x)] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  const struct {
    int w, h;
  } sizes[] = {{960, 720}, {800, 600}, {1333, 1000}, {1440, 1080}, {640, 400}};   // factors of 2 and more
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    std::vector<uint32_t> out(size_t(s.w) * s.h);
    scale_picture(picture.data(), s.w, s.h, Scaling::sharp, false, out.data(), s.w);
    std::vector<uint32_t> row(out.begin(), out.begin() + s.w);   // the first row and column are pure
    std::vector<uint32_t> column;
    for (int y = 0; y < s.h; ++y) column.push_back(out[size_t(y) * s.w]);
    for (const auto& [line, factor] : {std::pair{row, double(s.w) / 320}, std::pair{column, double(s.h) / 200}}) {
      const PixelRuns r = pixel_runs(line, black_or_white);
      ASSERT_EQ(r.pure.size(), size_t(line == row ? 320 : 200));
      for (size_t i = 0; i < r.pure.size(); ++i) {
        // Pure pixels plus the blends on either side reach the floor or the ceiling.
        const int edges = (i > 0 ? r.blended[i - 1] : 0) + (i < r.blended.size() ? r.blended[i] : 0);
        ASSERT_GE(r.pure[i], int(factor) - 1) << i;
        ASSERT_LE(r.pure[i], int(factor) + 1) << i;
        ASSERT_GE(r.pure[i] + edges, int(factor)) << i;
      }
      for (int b : r.blended) ASSERT_LE(b, 1);
    }
  }
}

TEST(SharpScaling, WholeFactorsAreExactAndNearestNeverBlends) {
  const std::vector<uint32_t> picture = hashed_picture();
  std::vector<uint32_t> out(960 * 600), near(960 * 600);
  scale_picture(picture.data(), 960, 600, Scaling::sharp, false, out.data(), 960);
  for (int y = 0; y < 600; y += 7)
    for (int x = 0; x < 960; x += 5) ASSERT_EQ(out[size_t(y * 960 + x)], picture[size_t(y / 3 * 320 + x / 3)]);
  std::vector<uint32_t> odd(1000 * 700);
  scale_picture(picture.data(), 1000, 700, Scaling::nearest, false, odd.data(), 1000);
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1000; ++x) ASSERT_EQ(odd[size_t(y * 1000 + x)], picture[size_t((y * 200 + 100) / 700 * 320 + (x * 320 + 160) / 1000)]);
}

// Whole factors, equal or not on the two axes, into a surface wider than the picture: every
// pixel is its source pixel, and the surface's padding is left alone.
TEST(SharpScaling, WholeFactorsFillEveryPixelAndNoMore) {
  const std::vector<uint32_t> picture = hashed_picture();
  const struct {
    int fx, fy;
    Scaling scaling;
  } cases[] = {{1, 1, Scaling::sharp}, {2, 2, Scaling::sharp}, {3, 3, Scaling::sharp}, {4, 4, Scaling::nearest},
               {3, 2, Scaling::sharp}, {5, 5, Scaling::sharp}, {2, 3, Scaling::nearest}};
  for (const auto& c : cases) {
    const int w = 320 * c.fx, h = 200 * c.fy, pitch = w + 3;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    std::vector<uint32_t> out(size_t(pitch) * h, 0x12345678u);
    scale_picture(picture.data(), w, h, c.scaling, false, out.data(), pitch);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(out[size_t(y * pitch + x)], picture[size_t(y / c.fy * 320 + x / c.fx)]) << x << "," << y;
      for (int x = w; x < pitch; ++x) ASSERT_EQ(out[size_t(y * pitch + x)], 0x12345678u) << x << "," << y;
    }
  }
}

// The picture as the taps and row levels define it, pixel by pixel: each byte of a row's
// source pixel (blended across by the column's weight, with its alpha made opaque), blended
// with the next row's by the row's weight, then dimmed to the row's level.
std::vector<uint32_t> reference_scale(const std::vector<uint32_t>& picture, int w, int h, Scaling scaling, bool crt) {
  const std::vector<AxisTap> columns = axis_taps(320, w, scaling), rows = axis_taps(200, h, scaling);
  const std::vector<int> levels = crt ? crt_row_levels(h) : std::vector<int>(size_t(h), 256);
  const auto across = [&](int r, int x) {
    const AxisTap& c = columns[size_t(x)];
    const uint32_t a = picture[size_t(r * 320 + c.source)];
    if (c.weight == 256) return a;
    const uint32_t b = picture[size_t(r * 320 + c.source + 1)];
    uint32_t v = 0xFF000000u;
    for (int shift : {0, 8, 16})
      v |= ((((a >> shift) & 255) * uint32_t(c.weight) + ((b >> shift) & 255) * uint32_t(256 - c.weight)) >> 8) << shift;
    return v;
  };
  std::vector<uint32_t> out(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const AxisTap& t = rows[size_t(y)];
    for (int x = 0; x < w; ++x) {
      const uint32_t a = across(t.source, x), b = t.weight == 256 ? a : across(t.source + 1, x);
      uint32_t v = 0;
      for (int shift : {0, 8, 16, 24}) {
        const uint32_t mixed = (((a >> shift) & 255) * uint32_t(t.weight) + ((b >> shift) & 255) * uint32_t(256 - t.weight)) >> 8;
        v |= ((mixed * uint32_t(levels[size_t(y)])) >> 8) << shift;
      }
      out[size_t(y) * w + x] = v;
    }
  }
  return out;
}

// Every size the window may have: whole factors both ways, whole columns with blended lines
// (scale 3's 960x720), blends both ways, the CRT lines on and off; each exactly as defined.
TEST(SharpScaling, EveryPathGivesThePictureTheTapsDefine) {
  const std::vector<uint32_t> picture = hashed_picture();
  const struct {
    int w, h;
    Scaling scaling;
    bool crt;
  } cases[] = {{960, 720, Scaling::sharp, false}, {640, 480, Scaling::sharp, false}, {1280, 1000, Scaling::sharp, true},
               {1280, 800, Scaling::sharp, true},  {960, 600, Scaling::sharp, false}, {1100, 700, Scaling::sharp, false},
               {1066, 800, Scaling::sharp, true},  {960, 720, Scaling::nearest, false}, {1600, 1200, Scaling::sharp, false},
               {1280, 960, Scaling::sharp, false}, {640, 400, Scaling::sharp, false}, {1600, 1000, Scaling::sharp, false}};
  // Padding of 4 pixels keeps every row 16-byte aligned (the streamed rows), 5 does not.
  for (const auto& c : cases) {
    const std::vector<uint32_t> want = reference_scale(picture, c.w, c.h, c.scaling, c.crt);
    for (int pad : {4, 5}) {
      SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.crt ? " crt" : "") + " pad " + std::to_string(pad));
      const int pitch = c.w + pad;
      std::vector<uint32_t> out(size_t(pitch) * c.h, 0x12345678u);
      scale_picture(picture.data(), c.w, c.h, c.scaling, c.crt, out.data(), pitch);
      for (int y = 0; y < c.h; ++y) {
        for (int x = 0; x < c.w; ++x) ASSERT_EQ(out[size_t(y * pitch + x)], want[size_t(y * c.w + x)]) << x << "," << y;
        for (int x = c.w; x < pitch; ++x) ASSERT_EQ(out[size_t(y * pitch + x)], 0x12345678u) << x << "," << y;
      }
    }
  }
}

TEST(Crt, EverySecondLineOfTheDoubleScanIsDarkFrom800LinesOn) {
  EXPECT_EQ(crt_row_levels(799), std::vector<int>(799, 256));
  const std::vector<int> at800 = crt_row_levels(800);
  for (int y = 0; y < 800; ++y) ASSERT_EQ(at800[size_t(y)], (y / 2) % 2 ? CRT_DARK_LEVEL : 256) << y;
  // 1080 rows: 2.7 rows a line; the mean brightness is the mean of the two levels.
  const std::vector<int> at1080 = crt_row_levels(1080);
  double sum = 0;
  for (int v : at1080) sum += v;
  EXPECT_NEAR(sum / 1080, (256 + CRT_DARK_LEVEL) / 2.0, 0.5);
  std::vector<uint32_t> white(FRAME_BYTES, 0xFFFFFFFFu), out(1066 * 800);
  scale_picture(white.data(), 1066, 800, Scaling::sharp, true, out.data(), 1066);
  EXPECT_EQ(out[0] & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(out[2 * 1066 + 500] & 0xFFFFFFu, 0x010101u * uint32_t(255 * CRT_DARK_LEVEL / 256));
}

}  // namespace
