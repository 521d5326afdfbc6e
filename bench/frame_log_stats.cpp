// Pacing figures of a --frame-log: frames never shown and frames shown again although a newer
// one was there, per 1000 frames, and the largest gaps.
#include <cstdio>
#include <string>

#include "window/pacing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frame_log_stats FRAME_LOG\n");
    return 2;
  }
  std::vector<FrameLogLine> log;
  std::string error;
  if (!read_frame_log(argv[1], log, error)) {
    std::fprintf(stderr, "frame_log_stats: %s\n", error.c_str());
    return 1;
  }
  const PacingStats s = pacing_stats(log);
  double seconds = log.size() > 1 ? double(log.back().time_us - log.front().time_us) / 1e6 : 0;
  std::printf("refreshes %lld (%.2f Hz)  frames %lld  never shown %.1f/1000  repeated while newer %.1f/1000  "
              "largest step %lld  longest on screen %.1f ms\n",
              static_cast<long long>(s.refreshes), seconds > 0 ? double(s.refreshes - 1) / seconds : 0.0,
              static_cast<long long>(s.frames), s.never_shown_per_1000, s.repeated_per_1000,
              static_cast<long long>(s.largest_step), s.longest_shown_ms);
  return 0;
}
