#include "capture/frame_rate.h"

#include "machine/vclock.h"

int64_t frames_before(int64_t t, FrameRate rate) {
  if (t <= 0) return 0;
  // j/rate < t*u  <=>  j * den * 64 * DOT_CLOCK_HZ < t * DOTS_PER_FRAME * num
  using Wide = __int128;
  const Wide step = Wide(rate.den) * QUANTA_PER_RETRACE * DOT_CLOCK_HZ;
  const Wide limit = Wide(t) * DOTS_PER_FRAME * rate.num;
  return int64_t((limit + step - 1) / step);
}
