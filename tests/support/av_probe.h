// What the real-time player's measurement probes report, recorded for the A/V benchmark and the
// player's tests: the buffers handed to the output and the rows raised, each with its moment.
#pragma once
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "player/player.h"

namespace av_probe {

struct Buffer {
  int64_t first, frames, rate, ns;
};
struct Raised {
  int64_t sample, ns;
};
inline std::mutex mutex;
inline std::vector<Buffer> buffers;
inline std::vector<Raised> raised;

inline void on_output(int64_t first, int frames, int rate, int64_t ns) {
  std::lock_guard<std::mutex> lock(mutex);
  buffers.push_back({first, frames, rate, ns});
}
inline void on_row(int64_t sample, int64_t ns) {
  std::lock_guard<std::mutex> lock(mutex);
  raised.push_back({sample, ns});
}

// Clears the records and installs the probes (before the player starts).
inline void start() {
  buffers.clear();
  raised.clear();
  player_output_probe = on_output;
  player_row_probe = on_row;
}
// Removes the probes (once the player is closed).
inline void stop() {
  player_output_probe = nullptr;
  player_row_probe = nullptr;
}

// When stream sample s reached the output: its buffer's hand-over plus its place in the buffer.
// false when no recorded buffer held it.
inline bool reached_output_ns(int64_t s, double& ns) {
  const auto b = std::find_if(buffers.begin(), buffers.end(),
                              [&](const Buffer& x) { return s >= x.first && s < x.first + x.frames; });
  if (b == buffers.end()) return false;
  ns = double(b->ns) + double(s - b->first) * 1e9 / double(b->rate);
  return true;
}

}  // namespace av_probe
