/*
 * Times the capture and prints how far it is, as a bar on a terminal or as summary lines
 * elsewhere. progress_start must run first, since the reports measure from the times it stores.
 */
#include "display/capture_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "display/console.h"
#include "display/vclock.h"

namespace {
std::chrono::steady_clock::time_point started, last_progress;
bool progress_tty = false;
int last_percent = 0;   // the music's progress is gone once the player has stopped

std::string summary(int64_t frames, double fps) {
  const double seconds = frames * double(DOTS_PER_FRAME) / DOT_CLOCK_HZ;
  char line[160];
  std::snprintf(line, sizeof line, "retrace: capture: %lld frames (%.1f s of the demonstration), %.0f fps\n",
                static_cast<long long>(frames), seconds, fps);
  return line;
}
}  // namespace

void progress_start() {
  started = last_progress = std::chrono::steady_clock::now();
  progress_tty = console_stderr_is_terminal();
}

void progress_report(int64_t frames, bool final_line, bool complete) {
  const auto now = std::chrono::steady_clock::now();
  const auto interval = progress_tty ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
  // A call that comes too early is dropped unless it is the final one, so the caller may report
  // after every frame.
  if (!final_line && now - last_progress < interval) return;
  last_progress = now;
  const double elapsed = std::chrono::duration<double>(now - started).count();
  const double fps = elapsed > 0 ? frames / elapsed : 0;
  if (!progress_tty) {
    console_print_error(summary(frames, fps));
    return;
  }
  // Held at 99 so that 100 % is shown only for a final, complete report.
  if (vclock_music_progress) last_percent = std::clamp(int(100 * vclock_music_progress()), 0, 99);
  const int percent = final_line && complete ? 100 : last_percent;
  // At 45 %, 45 * 30 / 100 gives 13 marks, and the empty string padded to 17 fills the rest of the
  // 30.
  const int filled = percent * 30 / 100;
  char bar[160];
  std::snprintf(bar, sizeof bar, "capturing [%.*s%*s] %3d%% %6lld frames %5.0f fps", filled,
                "##############################", 30 - filled, "", percent, static_cast<long long>(frames), fps);
  console_progress(bar, final_line);
  if (final_line) console_print_error(summary(frames, fps));
}
