// Frame selection against simulated monitors: refresh clocks of common rates with a little
// jitter, the retrace clock producing a frame at each retrace's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "window/pacing.h"

namespace {

constexpr double RETRACE_HZ = 25175000.0 / (800 * 449);
constexpr int64_t EPOCH = 5000000000;

struct Monitor {
  double hz;            // the real rate
  double reported_hz;   // what the display reports (a whole number)
};

// Runs `seconds` of refreshes: jitter uniform in +-jitter_ns around the real grid; the newest
// frame at a moment is the one whose retrace began at least 200 us before (its copy to screen).
std::vector<FrameLogLine> simulate(const Monitor& m, double seconds, int64_t jitter_ns) {
  RefreshClock clock;
  clock.period_ns = 1e9 / m.reported_hz;
  uint32_t random = 12345;
  std::vector<FrameLogLine> log;
  int64_t last = -1;
  const double period = 1e9 / m.hz;
  for (int i = 0; i < int(seconds * m.hz); ++i) {
    random = random * 1103515245u + 12345u;
    const int64_t jitter = int64_t((random >> 8) % uint32_t(2 * jitter_ns + 1)) - jitter_ns;
    const int64_t measured = EPOCH + 3000000 + int64_t(i * period) + jitter;
    const int64_t newest = retrace_covering(measured - 200000, EPOCH);
    const int64_t grid = refresh_clock_tick(clock, measured);
    last = choose_frame(grid, EPOCH, newest, last);
    log.push_back({measured / 1000, last, newest});
  }
  return log;
}

// How often each frame was shown, in order, from the second second on (the fit has settled).
std::vector<int> show_counts(const std::vector<FrameLogLine>& log) {
  std::map<int64_t, int> counts;
  for (const FrameLogLine& l : log) ++counts[l.shown];
  std::vector<int> out;
  const int64_t from = log.front().shown + 70, to = log.back().shown - 1;
  for (int64_t k = from; k < to; ++k) out.push_back(counts.count(k) ? counts[k] : 0);
  return out;
}

TEST(Pacing, DropsAndRepeatsAreEvenlySpacedOnCommonMonitors) {
  const Monitor monitors[] = {{60, 60}, {75, 75}, {120, 120}, {144, 144}, {165, 165}, {59.94, 60}};
  for (const Monitor& m : monitors) {
    SCOPED_TRACE(m.hz);
    const std::vector<FrameLogLine> log = simulate(m, 20, 400000);
    const PacingStats s = pacing_stats(log);
    EXPECT_EQ(s.repeated_per_1000, 0);
    const double ratio = m.hz / RETRACE_HZ;   // refreshes per frame
    if (ratio < 1) {
      EXPECT_NEAR(s.never_shown_per_1000, 1000 * (1 - ratio), 2);
      EXPECT_EQ(s.largest_step, 2);
    } else {
      EXPECT_EQ(s.never_shown_per_1000, 0);
      EXPECT_EQ(s.largest_step, 1);
    }
    // Every frame is shown floor or ceiling of the ratio times; the rarer count comes at
    // intervals that differ by at most one frame.
    const std::vector<int> counts = show_counts(log);
    const int low = int(std::floor(ratio)), high = low + 1;
    for (int c : counts) ASSERT_TRUE(c == low || c == high) << c;
    const double share_high = ratio - low;
    const int rare = share_high < 0.5 ? high : low;
    std::vector<int> gaps;
    int previous = -1;
    for (int i = 0; i < int(counts.size()); ++i)
      if (counts[i] == rare) {
        if (previous >= 0) gaps.push_back(i - previous);
        previous = i;
      }
    ASSERT_GT(gaps.size(), 10u);
    const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
    EXPECT_LE(*hi - *lo, 1) << "gaps between " << *lo << " and " << *hi;
    const double expected_gap = 1 / (rare == high ? share_high : 1 - share_high);
    EXPECT_TRUE(*lo == int(std::floor(expected_gap)) || *lo == int(std::ceil(expected_gap))) << *lo;
  }
}

TEST(Pacing, ChoosingFollowsTheFramesThereAre) {
  // Never newer than the newest frame, never back to an older one.
  EXPECT_EQ(choose_frame(retrace_start_ns(10, EPOCH) + 2000000, EPOCH, 7, 5), 7);
  EXPECT_EQ(choose_frame(retrace_start_ns(10, EPOCH) + 2000000, EPOCH, 12, 11), 11);
  EXPECT_EQ(choose_frame(retrace_start_ns(10, EPOCH) + 2000000, EPOCH, 12, 3), 10);
  // Within the margin after a retrace's start the frame before is chosen.
  EXPECT_EQ(choose_frame(retrace_start_ns(10, EPOCH) + PACING_MARGIN_NS - 1, EPOCH, 12, 3), 9);
  for (int64_t k : {0, 1, 1006, 1007, 123456789})
    EXPECT_EQ(retrace_covering(retrace_start_ns(k, EPOCH), EPOCH), k);
}

TEST(Pacing, TheRefreshGridFollowsAMissedRefreshAndAPause) {
  RefreshClock c;
  c.period_ns = 1e9 / 60;
  EXPECT_EQ(refresh_clock_tick(c, 1000000000), 1000000000);
  EXPECT_EQ(refresh_clock_tick(c, 1016800000), 1016666667);         // jitter smoothed away
  EXPECT_EQ(refresh_clock_tick(c, 1050000000), 1050000000);         // one refresh missed
  EXPECT_EQ(refresh_clock_next(c), 1066666667);
  EXPECT_EQ(refresh_clock_tick(c, 9000000000), 9000000000);         // a long pause: a new fit
}

TEST(FrameLog, StatisticsFromTheThreeColumns) {
  // Frames 1..6: 3 never shown; 2 repeated at the third refresh although 3 was there before it.
  const std::vector<FrameLogLine> log = {
      {0, 1, 1}, {16000, 2, 3}, {33000, 2, 3}, {50000, 4, 4}, {66000, 6, 6}};
  const PacingStats s = pacing_stats(log);
  EXPECT_EQ(s.frames, 6);
  EXPECT_NEAR(s.never_shown_per_1000, 2000.0 / 6, 1e-9);   // 3 and 5
  EXPECT_NEAR(s.repeated_per_1000, 1000.0 / 6, 1e-9);
  EXPECT_EQ(s.largest_step, 2);
  EXPECT_NEAR(s.longest_shown_ms, 34.0, 1e-9);
}

}  // namespace
