// Output frame rates of a capture. Frame j shows the screen and colour table as they stand at
// j/rate seconds of the virtual clock: it is taken when the clock first moves past that time,
// the way a monitor at that rate would scan out whatever was shown last.
#pragma once
#include <cstdint>

#include "base/mode13h.h"

struct FrameRate {
  int64_t num, den;   // frames per second = num / den
};

// The retrace rate, about 70.086 frames a second: one output frame per retrace.
inline constexpr FrameRate RETRACE_RATE{DOT_CLOCK_HZ, DOTS_PER_FRAME};

// How many frames j >= 0 have j/rate < t*u (t in clock quanta u = p/64): the frames due before
// the clock moves on from t. Exact integer arithmetic.
int64_t frames_before(int64_t t, FrameRate rate);
