/*
 * Queues stereo samples until the clock passes them; the front of kept stands at stream position
 * released, so both move together.
 */
#include "player/audio_tap.h"

#include <algorithm>
#include <vector>

#include "machine/vclock.h"

namespace {
std::vector<int16_t> kept;   // interleaved stereo, from stream position released on
int64_t released = 0;
}  // namespace

void audio_tap_reset() {
  kept.clear();
  released = 0;
}

void audio_tap_add(const int16_t* samples, int frames) {
  if (vclock_audio_hook && frames > 0) kept.insert(kept.end(), samples, samples + 2 * frames);
}

void audio_tap_release(int64_t end) {
  if (!vclock_audio_hook) return;
  // Two values make a frame, hence the halved size; an end already released gives no positive
  // count.
  const int64_t count = std::min<int64_t>(end - released, int64_t(kept.size() / 2));
  if (count <= 0) return;
  vclock_audio_hook(kept.data(), int(count));
  kept.erase(kept.begin(), kept.begin() + 2 * count);
  released += count;
}
