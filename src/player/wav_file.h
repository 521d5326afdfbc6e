// A 16-bit stereo WAV file written under a temporary name and renamed once complete.
#pragma once
#include <cstdint>
#include <string>

bool wav_open(const std::string& path, int rate);
void wav_append(const int16_t* samples, int frames);
// Keeps the first frames sample frames, completes the header and renames the file into place.
// false (with a message on standard error) when anything could not be written.
bool wav_finish(int64_t frames);
bool wav_active();
// Closes and removes the temporary file.
void wav_discard();
