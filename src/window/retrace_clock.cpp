// The real-time retrace clock: DOT_CLOCK_HZ / DOTS_PER_FRAME (about 70.086 Hz) on the steady
// clock, independent of the monitor's refresh.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/system.h"
#include "window/frame_history.h"
#include "machine/keyboard.h"
#include "base/mode13h.h"
#include "window/pacing.h"
#include "machine/platform.h"
#include "machine/program_end.h"
#include "base/steady_time.h"
#include "machine/vga.h"
#include "machine/viewer.h"
#include "window/window.h"
#include "window/window_internal.h"

namespace {

// Written by the flow (start, a jump going live), read by the window's scan-out at each refresh.
std::atomic<int64_t> epoch_ns{0};
std::atomic<int64_t> current_retrace{-1};
std::mutex wake_mutex;
std::condition_variable wake;
std::atomic<int64_t> waits{0};

// Waits on the play clock: a pause that begins while waiting holds the wait, and the retrace
// waited for comes that much later.
void wait_retrace_realtime() {
  for (;;) {
    viewer_checkpoint();   // holds while paused; a close or a jump leaves from here
    const int64_t epoch = epoch_ns.load(std::memory_order_relaxed);
    const int64_t target = next_retrace_ns(play_now_ns(), epoch);
    const int64_t target_steady = steady_ns_of_play(target);
    const auto deadline = steady_time_at(target_steady);
    // An absolute-time sleep on the steady clock (no spin); a close request, a pause or a jump
    // wakes it early.
    bool interrupted = false;
    {
      std::unique_lock<std::mutex> lock(wake_mutex);
      interrupted = wake.wait_until(lock, deadline, [] {
        return close_requested.load(std::memory_order_relaxed) || viewer_paused() || viewer_seek_requested();
      });
    }
    if (interrupted) {
      viewer_checkpoint();   // a close or a jump does not return from here
      if (viewer_paused()) continue;
      std::this_thread::sleep_until(deadline);
    }
    if (viewer_paused()) continue;
    current_retrace.store(retrace_covering(target, epoch), std::memory_order_relaxed);
    break;
  }
  waits.fetch_add(1, std::memory_order_relaxed);
}

// After a fast-forward: the clock goes on from the virtual time reached, so the next retrace
// is the one that follows it.
void go_live(int64_t music_ns) {
  epoch_ns.store(play_now_ns() - music_ns, std::memory_order_relaxed);
  // The frames kept for the scan-out belong to the run before the jump.
  frame_history_reset();
  current_retrace.store(-1);
}
int64_t music_ns() { return play_now_ns() - epoch_ns.load(std::memory_order_relaxed); }

}  // namespace

int64_t next_retrace_ns(int64_t now_ns, int64_t epoch_ns_) {
  // The retrace after the one that covers now: its start is strictly later than now.
  return retrace_start_ns(retrace_covering(now_ns, epoch_ns_) + 1, epoch_ns_);
}

void retrace_clock_start() {
  use_fine_timers();
  epoch_ns.store(play_now_ns(), std::memory_order_relaxed);
  current_retrace.store(-1);
  keyboard_wait_for_keys(true);
}

Platform retrace_clock_platform() {
  Platform clock;
  clock.wait_retrace = wait_retrace_realtime;
  clock.music_ns = music_ns;
  clock.go_live = go_live;
  return clock;
}

void retrace_clock_wake() {
  std::lock_guard<std::mutex> lock(wake_mutex);
  wake.notify_all();
}

int64_t retrace_waits() { return waits.load(std::memory_order_relaxed); }

int64_t retrace_clock_epoch() { return epoch_ns.load(std::memory_order_relaxed); }

int64_t retrace_clock_index() { return current_retrace.load(std::memory_order_relaxed); }
