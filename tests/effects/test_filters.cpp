#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effects/filters.h"

namespace {

constexpr int W = 320;
constexpr int FRAME = 64000;
using Frame = std::vector<uint8_t>;

// Literal one-pixel-at-a-time versions of the filters, to hold the fast ones against.
void naive_cross(uint8_t* f) {
  for (int i = 320; i <= 63679; ++i) f[i] = uint8_t((f[i - 1] + f[i + 1] + f[i - 320] + f[i + 320]) >> 2);
  for (int i = 0; i < 640; ++i) f[i] = 0;
  for (int i = 63360; i < 64000; ++i) f[i] = 0;
}

void naive_horizontal(uint8_t* f) {
  for (int i = 0; i < 320; ++i) f[i] = 0;
  for (int i = 320; i <= 63679; ++i) f[i] = uint8_t((f[i - 1] + f[i + 1]) >> 1);
  for (int i = 63680; i < 64000; ++i) f[i] = 0;
}

void naive_vertical(uint8_t* f) {
  for (int i = 0; i < 1600; ++i) f[i] = 0;
  for (int i = 1600; i <= 62399; ++i) f[i] = uint8_t((f[i - 320] + f[i + 320]) >> 1);
  for (int i = 62400; i < 64000; ++i) f[i] = 0;
}

void naive_glow(uint8_t* frame, uint8_t* title) {
  int t = 320;
  for (int y = 63; y <= 141; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int s = frame[320 * y + x] + title[t];
      frame[320 * y + x] = uint8_t(s < 255 ? s : 255);
      title[t] = uint8_t((title[t - 1] + title[t + 1] + title[t - 320] + title[t + 320]) >> 2);
      ++t;
    }
  }
}

struct Filter {
  const char* name;
  void (*fast)(uint8_t*);
  void (*naive)(uint8_t*);
};

const Filter filters[] = {
    {"blur_cross", blur_cross, naive_cross},
    {"blur_horizontal", blur_horizontal, naive_horizontal},
    {"blur_vertical", blur_vertical, naive_vertical},
};

Frame random_frame(uint32_t seed, int size = FRAME, int low = 0, int high = 255) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> value(low, high);
  Frame f(size);
  for (uint8_t& v : f) v = uint8_t(value(rng));
  return f;
}

uint8_t at(const Frame& f, int x, int y) { return f[W * y + x]; }

// "equal", or where and how two images first differ (gtest would print all 64000 bytes).
std::string compare(const Frame& got, const Frame& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return "index " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " +
             std::to_string(want[i]);
  return "equal";
}

// A title and a frame for glow_title, both zero to start with.
struct GlowTitle : ::testing::Test {
  Frame frame = Frame(FRAME);
  Frame title = Frame(320 * 81);
  void glow() { glow_title(title.data(), frame.data()); }
};

TEST(FrameFilters, ZeroFrameStaysZero) {
  for (const Filter& filter : filters) {
    Frame f(FRAME, 0);
    filter.fast(f.data());
    EXPECT_EQ(compare(f, Frame(FRAME, 0)), "equal") << filter.name;
  }
}

TEST(FrameFilters, MatchOnePixelAtATimeOnRandomFrames) {
  // Full-range noise, and bright noise that drives the sums to their largest values.
  for (const Filter& filter : filters) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      Frame want = random_frame(seed, FRAME, seed % 2 ? 0 : 200, 255);
      Frame got = want;
      filter.naive(want.data());
      filter.fast(got.data());
      ASSERT_EQ(compare(got, want), "equal") << filter.name << " seed " << seed;
    }
  }
}

TEST(FrameFilters, WhiteFrameClearsTheEdgeRows) {
  Frame f(FRAME, 255);
  blur_cross(f.data());
  for (int y = 0; y < 200; ++y) {
    const uint8_t expected = (y >= 2 && y <= 197) ? 255 : 0;
    for (int x = 0; x < W; ++x) ASSERT_EQ(at(f, x, y), expected) << "cross " << x << "," << y;
  }

  f.assign(FRAME, 255);
  blur_horizontal(f.data());
  const uint8_t row1[] = {127, 191, 223, 239, 247, 251, 253, 254};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(at(f, x, 1), row1[x]) << "horizontal row 1 x " << x;
  for (int x = 0; x < W; ++x) {
    ASSERT_EQ(at(f, x, 0), 0);
    ASSERT_EQ(at(f, x, 199), 0);
  }
  for (int i = 320 + 8; i < 63680; ++i) ASSERT_GE(f[i], 254) << "horizontal index " << i;

  f.assign(FRAME, 255);
  blur_vertical(f.data());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < W; ++x) {
      if (y < 5 || y >= 195) ASSERT_EQ(at(f, x, y), 0) << "vertical " << x << "," << y;
      else if (y <= 6) ASSERT_EQ(at(f, x, y), y == 5 ? 127 : 191) << "vertical " << x << "," << y;
      else ASSERT_GE(at(f, x, y), 191) << "vertical " << x << "," << y;
    }
  }
}

TEST(FrameFilters, SinglePixelSmearsRightAndDown) {
  struct Expect {
    int dx, dy;
    uint8_t value;
  };
  struct Case {
    const char* name;
    void (*filter)(uint8_t*);
    std::vector<Expect> expect;
  };
  const Case cases[] = {
      {"blur_cross", blur_cross,
       {{0, 0, 31}, {0, -1, 63}, {-1, 0, 63}, {1, 0, 11}, {0, 1, 11}, {1, 1, 5}, {-1, -1, 0}}},
      {"blur_horizontal", blur_horizontal,
       {{0, 0, 63}, {-1, 0, 127}, {-2, 0, 0}, {1, 0, 31}, {2, 0, 15}, {3, 0, 7}, {4, 0, 3},
        {5, 0, 1}, {6, 0, 0}, {0, -1, 0}, {0, 1, 0}}},
      {"blur_vertical", blur_vertical,
       {{0, 0, 63}, {0, -1, 127}, {0, -2, 0}, {0, 1, 31}, {0, 2, 15}, {0, 3, 7}, {0, 4, 3},
        {0, 5, 1}, {0, 6, 0}, {-1, 0, 0}, {1, 0, 0}}},
  };
  for (const Case& c : cases) {
    Frame f(FRAME, 0);
    f[W * 100 + 100] = 255;
    c.filter(f.data());
    for (const Expect& e : c.expect)
      EXPECT_EQ(at(f, 100 + e.dx, 100 + e.dy), e.value) << c.name << " at offset " << e.dx << "," << e.dy;
  }
}

TEST(FrameFilters, RowEndsAreLinearNeighbours) {
  // The last pixel of a row feeds the first pixel of the next one and vice versa.
  Frame f(FRAME, 0);
  f[W * 50 + 319] = 200;
  blur_horizontal(f.data());
  EXPECT_EQ(at(f, 318, 50), 100);  // right neighbour 200
  EXPECT_EQ(at(f, 319, 50), 50);   // (100 + 0) >> 1
  EXPECT_EQ(at(f, 0, 51), 25);     // left neighbour is (319, 50)

  f.assign(FRAME, 0);
  f[W * 51] = 200;
  blur_cross(f.data());
  EXPECT_EQ(at(f, 319, 50), 50);   // right neighbour is (0, 51)
}

TEST_F(GlowTitle, ZeroPicturesStayZero) {
  glow();
  EXPECT_EQ(compare(frame, Frame(FRAME, 0)), "equal");
  EXPECT_EQ(compare(title, Frame(320 * 81, 0)), "equal");
}

TEST_F(GlowTitle, MatchesOnePixelAtATimeOnRandomPictures) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    // Refill in place, keeping the fixture's storage.
    const Frame f = random_frame(seed), t = random_frame(seed + 100, 320 * 81);
    std::copy(f.begin(), f.end(), frame.begin());
    std::copy(t.begin(), t.end(), title.begin());
    Frame want_frame = frame, want_title = title;
    naive_glow(want_frame.data(), want_title.data());
    glow();
    ASSERT_EQ(compare(frame, want_frame), "equal") << "frame, seed " << seed;
    ASSERT_EQ(compare(title, want_title), "equal") << "title, seed " << seed;
  }
}

TEST_F(GlowTitle, AddsTheUnblurredTitleWithSaturation) {
  // Title row r lands on frame row r + 62. A lone title pixel blurs to a quarter of what its
  // blurred upper and left neighbours took from it, so the frame shows its full value only if
  // it is added before the blur.
  title[W * 10 + 5] = 100;    // onto frame (5, 72): 200 + 100 saturates
  title[W * 20 + 7] = 30;     // onto frame (7, 82): 40 + 30
  title[W * 0 + 9] = 90;      // title rows 0 and 80 are not added
  title[W * 80 + 9] = 90;
  frame[W * 72 + 5] = 200;
  frame[W * 82 + 7] = 40;
  frame[W * 90 + 11] = 77;    // under a title pixel of 0
  glow();
  EXPECT_EQ(frame[W * 72 + 5], 255);
  EXPECT_EQ(frame[W * 82 + 7], 70);
  EXPECT_EQ(frame[W * 90 + 11], 77);
  EXPECT_EQ(frame[W * 62 + 9], 0);
  EXPECT_EQ(frame[W * 142 + 9], 0);
  EXPECT_EQ(title[W * 10 + 5], 12);  // (25 + 25) >> 2
  EXPECT_EQ(title[W * 20 + 7], 3);   // (7 + 7) >> 2
  EXPECT_EQ(title[W * 0 + 9], 90);   // outer rows are only read
  EXPECT_EQ(title[W * 80 + 9], 90);
  EXPECT_EQ(title[W * 79 + 9], 22);  // (0 + 0 + 0 + 90) >> 2 from row 80 below
}

}  // namespace
