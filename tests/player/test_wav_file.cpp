// The WAV header's 32-bit sizes at the largest file they can describe, and one frame past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "player/wav_file.h"

namespace {

uint32_t u32_at(const uint8_t* h, int at) {
  return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
}

TEST(WavFile, TheHeaderHoldsTheSizesUpToTheLargestFileAndNotOneFrameMore) {
  struct Case {
    int rate;
    int64_t frames;
  };
  for (const Case c : {Case{44100, 0}, Case{48000, 441000}, Case{44100, WAV_MAX_FRAMES}}) {
    SCOPED_TRACE(c.frames);
    uint8_t h[WAV_HEADER_BYTES];
    wav_header(h, c.rate, c.frames);
    EXPECT_EQ(std::memcmp(h, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(h + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(std::memcmp(h + 36, "data", 4), 0);
    EXPECT_EQ(u32_at(h, 24), uint32_t(c.rate));
    EXPECT_EQ(u32_at(h, 28), uint32_t(c.rate) * 4);
    // The sizes as a reader adds them up: exact, not wrapped around.
    EXPECT_EQ(int64_t(u32_at(h, 40)), c.frames * 4);
    EXPECT_EQ(int64_t(u32_at(h, 4)), 36 + c.frames * 4);
  }
  // The RIFF size of one more frame would need a 33rd bit.
  EXPECT_LE(36 + WAV_MAX_FRAMES * 4, int64_t(UINT32_MAX));
  EXPECT_GT(36 + (WAV_MAX_FRAMES + 1) * 4, int64_t(UINT32_MAX));
}

}  // namespace
