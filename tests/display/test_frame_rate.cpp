// Which capture frames are due as the virtual clock moves on.
#include <gtest/gtest.h>

#include "capture/frame_rate.h"
#include "machine/vclock.h"

namespace {

// The literal rule: frame j is due before the clock moves on from t when j/rate < t*u.
int64_t brute_force(int64_t t, FrameRate rate) {
  int64_t j = 0;
  while (double(j) * rate.den / rate.num < double(t) * DOTS_PER_FRAME / (64.0 * DOT_CLOCK_HZ) - 1e-12) ++j;
  return j;
}

TEST(FrameRate, AtTheRetraceRateFrameKIsDueOnceTheClockPassesRetraceK) {
  EXPECT_EQ(frames_before(0, RETRACE_RATE), 0);
  EXPECT_EQ(frames_before(1, RETRACE_RATE), 1);
  EXPECT_EQ(frames_before(64, RETRACE_RATE), 1);
  EXPECT_EQ(frames_before(65, RETRACE_RATE), 2);
  for (int64_t t = 0; t < 64 * 500; t += 7) ASSERT_EQ(frames_before(t, RETRACE_RATE), (t + 63) / 64) << t;
}

TEST(FrameRate, SixtyFiftyThirtyFollowTheClockExactly) {
  for (const int fps : {60, 50, 30}) {
    const FrameRate rate{fps, 1};
    for (int64_t t = 0; t < 64 * 2000; t += 13) ASSERT_EQ(frames_before(t, rate), brute_force(t, rate)) << fps << " " << t;
    // A whole second of the clock holds fps frames: 0 .. fps-1 are due before it, fps is due after.
    const int64_t one_second = 64 * DOT_CLOCK_HZ / DOTS_PER_FRAME;   // just under a second, in quanta
    EXPECT_EQ(frames_before(one_second, rate), fps);
    EXPECT_EQ(frames_before(one_second + 1, rate), fps + 1);
  }
  // Long runs stay exact: an hour at 60 fps.
  const int64_t hour = 3600LL * 64 * DOT_CLOCK_HZ / DOTS_PER_FRAME;
  EXPECT_EQ(frames_before(hour, FrameRate{60, 1}), 3600 * 60);
}

}  // namespace
