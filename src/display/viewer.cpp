/*
 * Holds the state behind pause, fast-forward, jumps and volume. The pause fields sit under
 * pause_mutex and shift the play clock; the jump request, fast-forward flag and volume are atomics
 * read without it. The flow passes through viewer_checkpoint, which blocks during a pause and
 * turns a standing request into a FlowRestart exception.
 */
#include "display/viewer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "display/mode13h.h"
#include "display/music_clock.h"
#include "display/platform.h"
#include "display/program_end.h"
#include "display/replay_seam.h"
#include "display/steady_time.h"
#include "display/vclock.h"

std::atomic<bool> flow_restartable{false};

namespace {
std::mutex pause_mutex;
std::condition_variable pause_changed;
bool paused = false;
int64_t paused_total_ns = 0;   // completed pauses
int64_t paused_since_ns = 0;   // steady time the current pause began

std::atomic<bool> fast_forwarding{false};
int64_t origin_t = 0;

// The scene in the low byte, the row above it: one word, so that a request is read whole.
std::atomic<int> requested_scene{0};
std::atomic<int> volume{100};
std::atomic<bool> muted{false};
std::atomic<void (*)()> pause_listener{nullptr};
}  // namespace

// Stays continuous across a pause: paused at 500 with no earlier pause, it reads 500 throughout;
// resumed at 700, the total becomes 200 and 700 - 200 is again 500.
int64_t play_now_ns() {
  std::lock_guard<std::mutex> lock(pause_mutex);
  return (paused ? paused_since_ns : steady_now_ns()) - paused_total_ns;
}

int64_t steady_ns_of_play(int64_t play_ns) {
  std::lock_guard<std::mutex> lock(pause_mutex);
  return play_ns + paused_total_ns;
}

void viewer_set_paused(bool on) {
  {
    std::lock_guard<std::mutex> lock(pause_mutex);
    // A repeated pause must not move paused_since_ns, or the time already paused would count as
    // played.
    if (on == paused) return;
    paused = on;
    if (on) paused_since_ns = steady_now_ns();
    else paused_total_ns += steady_now_ns() - paused_since_ns;
  }
  pause_changed.notify_all();
  // Runs after the lock is released: pause_mutex is not recursive, so a listener reading the play
  // clock under it would deadlock.
  if (void (*wake)() = pause_listener.load()) wake();
}

void set_pause_listener(void (*listener)()) { pause_listener.store(listener); }

bool viewer_paused() {
  std::lock_guard<std::mutex> lock(pause_mutex);
  return paused;
}

namespace {
bool holding() {
  return paused && !close_requested.load(std::memory_order_relaxed) &&
         !(flow_restartable.load() && requested_scene.load() != 0);
}
}  // namespace

// The wait is timed because close and jump requests change atomics without notifying
// pause_changed; polling notices them within about 20 ms.
void viewer_wait_while_paused() {
  std::unique_lock<std::mutex> lock(pause_mutex);
  if (void (*yield)(int) = platform().yield) {
    // The machine needs its turn to end the pause (the web page's events).
    while (holding()) {
      // The yield may end the pause on this same thread, and viewer_set_paused needs the mutex.
      lock.unlock();
      yield(20);
      lock.lock();
    }
    return;
  }
  while (holding()) pause_changed.wait_for(lock, std::chrono::milliseconds(20));
}

bool fast_forward_active() { return fast_forwarding.load(std::memory_order_relaxed); }

void fast_forward_begin() { fast_forwarding.store(true); }

namespace {
int64_t quanta_ns(int64_t t) {
  // t quanta of DOTS_PER_FRAME / (64 * DOT_CLOCK_HZ) s each.
  return int64_t(__int128(t) * DOTS_PER_FRAME * NS_PER_SECOND / (__int128(QUANTA_PER_RETRACE) * DOT_CLOCK_HZ));
}
}  // namespace

int64_t music_time_ns() {
  if (platform().music_ns && !fast_forward_active()) return platform().music_ns();
  return quanta_ns(vclock_now());
}

void fast_forward_end(int64_t t) {
  origin_t = t;
  fast_forwarding.store(false);
  if (music_clock().go_live) music_clock().go_live();
  if (platform().go_live) platform().go_live(quanta_ns(t));
}

void fast_forward_cancel() { fast_forwarding.store(false); }

int64_t output_origin_t() { return origin_t; }

// Scene 5 at row 3 is stored as 5 + 3 * 256 = 773; scene 0 drops the row too.
void viewer_request_scene(int scene, int row) { requested_scene.store(scene == 0 ? 0 : scene | row << 8); }
int viewer_requested_scene() { return requested_scene.load() & 255; }
int viewer_requested_row() { return requested_scene.load() >> 8; }
void viewer_scene_request_done(int scene, int row) {
  int request = scene | row << 8;
  requested_scene.compare_exchange_strong(request, 0);
}

void viewer_checkpoint() {
  if (replay_seam().checkpoint) replay_seam().checkpoint();
  check_close_request();
  if (!fast_forward_active()) {
    viewer_wait_while_paused();
    // The wait also ends on a close request, which goes before a jump.
    check_close_request();
  }
  // One load keeps scene and row from the same request. It is not cleared here, so a later
  // checkpoint throws again while flow_restartable stays set.
  if (const int request = requested_scene.load(); flow_restartable.load() && request != 0)
    throw FlowRestart{request & 255, request >> 8};
}

void viewer_set_volume(int v) { volume.store(v < 0 ? 0 : v > 100 ? 100 : v); }
int viewer_volume() { return volume.load(); }
void viewer_set_muted(bool on) { muted.store(on); }
bool viewer_muted() { return muted.load(); }
int viewer_output_volume() { return muted.load() ? 0 : volume.load(); }
