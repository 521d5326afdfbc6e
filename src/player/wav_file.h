// A 16-bit stereo WAV file, written under a temporary name and renamed once complete. Its
// 32-bit sizes hold at most WAV_MAX_FRAMES sample frames (4 GiB, 6 h 45 min at 44100 Hz): a run
// whose music would pass that ends (status 255) before the header could overflow.
#pragma once
#include <cstdint>
#include <string>

// The most sample frames whose RIFF size (36 + 4 bytes per frame) fits 32 bits.
constexpr int64_t WAV_MAX_FRAMES = (int64_t(UINT32_MAX) - 36) / 4;
constexpr int WAV_HEADER_BYTES = 44;

// The header of a file of frames sample frames (0..WAV_MAX_FRAMES) at rate.
void wav_header(uint8_t header[WAV_HEADER_BYTES], int rate, int64_t frames);

bool wav_open(const std::string& path, int rate);
// Appends sample frames. Music past WAV_MAX_FRAMES ends the program with a message (status 255).
void wav_append(const int16_t* samples, int frames);
// Keeps the first frames sample frames, completes the header and renames the file into place.
// false (with a message on standard error) when anything could not be written.
bool wav_finish(int64_t frames);
bool wav_active();
// Closes and removes the temporary file.
void wav_discard();
