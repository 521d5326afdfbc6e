/*
 * Keeps a virtual time that moves only when told to, and releases scheduled keys as it passes
 * them. The keys stand in a sorted vector with next_key as the cursor: entries before it are
 * already delivered but stay, so that a rewind can play them again. The comparisons cross-multiply
 * in 128-bit integers rather than divide, so rounding cannot shift a key or a sample.
 */
#include "machine/vclock.h"

#include <algorithm>
#include <vector>

#include "machine/keyboard.h"
#include "machine/music_clock.h"

bool headless = false;
void (*vclock_capture_hook)(int64_t old_t, int64_t new_t) = nullptr;
void (*vclock_audio_hook)(const int16_t* samples, int frames) = nullptr;

namespace {
int64_t now_t = 0;

struct PendingKey {
  int code;
  int64_t at_ns;
};
std::vector<PendingKey> pending;   // in time order
size_t next_key = 0;

using Wide = __int128;
// The quantum is u = DOTS_PER_FRAME / (64 * DOT_CLOCK_HZ) seconds.
constexpr Wide QUANTUM_DEN = Wide(QUANTA_PER_RETRACE) * DOT_CLOCK_HZ;
}  // namespace

int64_t vclock_now() { return now_t; }

void vclock_reset() {
  now_t = 0;
  pending.clear();
  next_key = 0;
}

void vclock_rewind() {
  now_t = 0;
  next_key = 0;
}

bool quanta_reached_sample(int64_t t, int64_t sample, int64_t rate) {
  return Wide(t) * DOTS_PER_FRAME * rate >= Wide(sample) * QUANTUM_DEN;
}

int64_t samples_before_quanta(int64_t t, int64_t rate) {
  const Wide num = Wide(t) * DOTS_PER_FRAME * rate;
  // Rounds up, because sample 0 counts: a quotient of 2.5 gives 3 samples (0, 1, 2), an exact 2
  // gives 2 (0, 1).
  return int64_t((num + QUANTUM_DEN - 1) / QUANTUM_DEN);
}

constexpr Wide NS_PER_SECOND = 1000000000;

bool key_due_by_sample(int64_t key_ns, int64_t sample, int64_t rate) {
  return Wide(key_ns) * rate <= Wide(sample) * NS_PER_SECOND;
}

bool key_due_by_quanta(int64_t key_ns, int64_t t) {
  return Wide(key_ns) * QUANTUM_DEN <= Wide(t) * DOTS_PER_FRAME * NS_PER_SECOND;
}

void vclock_add_key(int code, int64_t at_ns) {
  PendingKey k{code, at_ns};
  // Searches from the cursor on, so delivered keys stay behind it, and a key with the same time as
  // another goes after it.
  auto pos = std::upper_bound(pending.begin() + next_key, pending.end(), k,
                              [](const PendingKey& a, const PendingKey& b) { return a.at_ns < b.at_ns; });
  pending.insert(pos, k);
}

void vclock_inject_keys_by_sample(int64_t sample, int64_t rate) {
  while (next_key < pending.size() && key_due_by_sample(pending[next_key].at_ns, sample, rate))
    push_key(pending[next_key++].code);
}

static void inject_keys_by_quanta(int64_t t) {
  while (next_key < pending.size() && key_due_by_quanta(pending[next_key].at_ns, t))
    push_key(pending[next_key++].code);
}

void vclock_advance(int64_t new_t) {
  const int64_t old_t = now_t;
  // A step backwards is ignored; an equal time goes through and runs the hooks on an empty
  // interval.
  if (new_t < old_t) return;
  if (vclock_capture_hook) vclock_capture_hook(old_t, new_t);
  // Set between the two hooks: the capture's hook still reads the old time from vclock_now, the
  // music's advance the new one.
  now_t = new_t;
  if (music_clock().advance) music_clock().advance(old_t, new_t);
  // Keys injected during the music's advance have moved next_key already, so this pushes only the
  // rest.
  inject_keys_by_quanta(new_t);
}
