/*
 * Frame counts become a bar or a plain line. progress_start must run first: it sets the time that
 * rates and intervals count from and picks the style. progress_report then returns early between
 * intervals, and on a terminal works out the part done, which time_left turns into an estimate.
 */
#include "capture/capture_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "base/console.h"
#include "machine/music_clock.h"
#include "machine/vclock.h"

namespace {
std::chrono::steady_clock::time_point started, last_progress;
bool progress_tty = false;
double last_done = 0;   // the music's progress is gone once the player has stopped

std::string summary(int64_t frames, double fps) {
  const double seconds = frames * double(DOTS_PER_FRAME) / DOT_CLOCK_HZ;
  char line[160];
  std::snprintf(line, sizeof line, "retrace: capture: %lld frames (%.1f s of the demonstration), %.0f fps\n",
                static_cast<long long>(frames), seconds, fps);
  return line;
}
}  // namespace

double (*capture_part_done)() = nullptr;

std::string time_left(double elapsed_s, double done) {
  // A very small part done would give a wild estimate, and zero would divide by zero.
  if (done < 0.01 || elapsed_s < 0.5) return "";
  // Assumes the pace so far holds: 30 s spent with 0.25 done leaves 30 * 0.75 / 0.25 = 90 s, shown
  // as 1:30.
  const long long left = (long long)(elapsed_s * (1 - done) / done + 0.5);
  char text[48];
  if (left >= 3600) std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", left / 3600, left / 60 % 60, left % 60);
  else std::snprintf(text, sizeof text, "%lld:%02lld left", left / 60, left % 60);
  return text;
}

void progress_start() {
  started = last_progress = std::chrono::steady_clock::now();
  progress_tty = console_stderr_is_terminal();
}

void progress_report(int64_t frames, bool final_line, bool complete) {
  const auto now = std::chrono::steady_clock::now();
  const auto interval = progress_tty ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
  if (!final_line && now - last_progress < interval) return;
  last_progress = now;
  const double elapsed = std::chrono::duration<double>(now - started).count();
  const double fps = elapsed > 0 ? frames / elapsed : 0;
  if (!progress_tty) {
    console_print_error(summary(frames, fps));
    return;
  }
  if (capture_part_done) {
    last_done = capture_part_done();
  } else if (music_clock().progress) {
    // A negative progress leaves last_done alone, so the bar keeps its place.
    if (const double progress = music_clock().progress(); progress >= 0) last_done = progress;
  }
  // Stays at 99 even when last_done reaches 1; 100 appears only on the final line of a complete
  // run.
  const int percent = final_line && complete ? 100 : std::clamp(int(100 * last_done), 0, 99);
  // Padded to one width: the bar is redrawn over itself.
  const std::string left = final_line ? "" : time_left(elapsed, last_done);
  // 50 % fills 15 of the 30 places; the empty string padded to the other 15 keeps the closing
  // bracket still.
  const int filled = percent * 30 / 100;
  char bar[200];
  std::snprintf(bar, sizeof bar, "capturing [%.*s%*s] %3d%% %6lld frames %5.0f fps%-16s", filled,
                "##############################", 30 - filled, "", percent, static_cast<long long>(frames), fps,
                left.empty() ? "" : (", " + left).c_str());
  console_progress(bar, final_line);
  if (final_line) console_print_error(summary(frames, fps));
}
