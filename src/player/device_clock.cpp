/*
 * Keeps recent hand-over intervals in a ring and extrapolates from the latest hand-over at their
 * mean pace.
 */
#include "player/device_clock.h"

#include <algorithm>

#include "base/steady_time.h"

void DeviceClock::reset(int mixing_rate) {
  count = next = 0;
  rate = mixing_rate;
  started = false;
}

void DeviceClock::note(int64_t first_sample, int64_t handover_ns) {
  // A repeated or earlier position records no interval, so the divisor stays positive, yet it
  // still becomes the new phase.
  if (started && first_sample > last_sample) {
    pace[size_t(next)] = double(handover_ns - last_ns) / double(first_sample - last_sample);
    next = (next + 1) % SPAN;
    count = std::min(count + 1, SPAN);
  }
  started = true;
  last_sample = first_sample;
  last_ns = handover_ns;
}

double DeviceClock::ns_per_frame() const {
  const double nominal = double(NS_PER_SECOND) / rate;
  if (count == 0) return nominal;
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += pace[size_t(i)];
  // At 44100 Hz the nominal 22676 ns bounds the mean to about 11338..34014.
  return std::clamp(sum / count, 0.5 * nominal, 1.5 * nominal);
}

int64_t DeviceClock::predict(int64_t s) const {
  if (!started) return 0;
  return last_ns + int64_t(double(s - last_sample) * ns_per_frame());
}
