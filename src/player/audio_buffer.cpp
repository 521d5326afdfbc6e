// --audio-buffer FRAMES: the size of the output's buffer, a power of two.
#include <algorithm>

#include "player/player.h"

bool parse_audio_buffer(const std::string& text, int& frames, std::string& error) {
  long value = 0;
  // Five digits at most keep value below 100000, so the sum cannot overflow a long; signs and
  // spaces fail here too.
  const bool digits = !text.empty() && text.size() <= 5 &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits)
    for (char c : text) value = value * 10 + (c - '0');
  // A power of two has one bit set: 512 & 511 is 0, while 768 & 767 leaves 512.
  if (!digits || value < MIN_AUDIO_BUFFER || value > MAX_AUDIO_BUFFER || (value & (value - 1)) != 0) {
    error = "--audio-buffer: expected a power of two from " + std::to_string(MIN_AUDIO_BUFFER) + " to " +
            std::to_string(MAX_AUDIO_BUFFER) + " sample frames, got \"" + text + "\"";
    return false;
  }
  frames = int(value);
  return true;
}
