// The headless virtual clock. Time t counts quanta u = p/64, p being the retrace period
// DOTS_PER_FRAME / DOT_CLOCK_HZ s; t = 0 when playback starts. All comparisons are exact integers.
#pragma once
#include <cstdint>

#include "base/mode13h.h"

inline constexpr int64_t QUANTA_PER_RETRACE = 64;

extern bool headless;        // set by the command line: no window, no sound device

int64_t vclock_now();
// Moves t forward to new_t: runs the capture's hook, then the music clock's advance
// (music_clock.h: renders the music and raises the sync commands of rows starting in
// (old t, new t], injecting keys due before each row), then injects the keys due up to new_t.
void vclock_advance(int64_t new_t);
void vclock_reset();
// t back to 0 with the keys of --keys pending again (a restart of the flow).
void vclock_rewind();
// Registered by a capture sink: called at the start of every advance, before the music hook.
extern void (*vclock_capture_hook)(int64_t old_t, int64_t new_t);
// Registered by a capture sink: the music, 16-bit stereo at the mixing rate, in order, each sample
// frame once it certainly belongs to the run, from the start point on (a --wav file starts and
// ends at the same ones; nothing during a fast-forward).
extern void (*vclock_audio_hook)(const int16_t* samples, int frames);

// Exact comparisons between clock quanta, sample positions and key times in nanoseconds.
bool quanta_reached_sample(int64_t t, int64_t sample, int64_t rate);   // t*u >= sample/rate
int64_t samples_before_quanta(int64_t t, int64_t rate);                // samples k with k/rate < t*u
bool key_due_by_sample(int64_t key_ns, int64_t sample, int64_t rate);  // key_ns/1e9 <= sample/rate
bool key_due_by_quanta(int64_t key_ns, int64_t t);                     // key_ns/1e9 <= t*u

// Keys of --keys, queued at virtual times (nanoseconds from playback start).
void vclock_add_key(int code, int64_t at_ns);
// Pushes every pending key due at or before sample/rate into the keyboard queue.
void vclock_inject_keys_by_sample(int64_t sample, int64_t rate);
