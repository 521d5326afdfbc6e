#include "display/capture_progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "display/vclock.h"

namespace {
std::chrono::steady_clock::time_point started, last_progress;
bool progress_tty = false;
}  // namespace

void progress_start() {
  started = last_progress = std::chrono::steady_clock::now();
  progress_tty = isatty(2);
}

void progress_report(int64_t frames, bool final_line) {
  const auto now = std::chrono::steady_clock::now();
  const auto interval = progress_tty ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
  if (!final_line && now - last_progress < interval) return;
  last_progress = now;
  const double elapsed = std::chrono::duration<double>(now - started).count();
  const double fps = elapsed > 0 ? frames / elapsed : 0;
  const double seconds = frames * double(DOTS_PER_FRAME) / DOT_CLOCK_HZ;
  if (progress_tty) {
    const double done = vclock_music_progress ? vclock_music_progress() : 0;
    const int percent = final_line ? 100 : std::clamp(int(100 * done), 0, 99);
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\rcapturing [%.*s%*s] %3d%% %6lld frames %5.0f fps", filled,
                 "##############################", 30 - filled, "", percent, static_cast<long long>(frames), fps);
    if (final_line) std::fputc('\n', stderr);
  } else {
    std::fprintf(stderr, "capture: %lld frames (%.1f s of the demonstration), %.0f fps\n",
                 static_cast<long long>(frames), seconds, fps);
  }
}
