// The rendered music handed to a capture sink (vclock_audio_hook) as it becomes final: a tick is
// rendered whole, but the run's sound ends at the last sample before the clock's end, so each
// sample waits until the clock has passed it.
#pragma once
#include <cstdint>

void audio_tap_reset();
// Sample frames rendered next (kept only while a capture listens).
void audio_tap_add(const int16_t* samples, int frames);
// Hands every kept sample frame before position end to the capture; positions count from the
// first sample written (the start point of --start, as in the WAV).
void audio_tap_release(int64_t end);
