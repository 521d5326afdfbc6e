/*
 * Holds what a viewer asks of the running flow (pause, seek, volume, mute) and lets the flow act
 * on pauses and seeks at its own checkpoints. A seek is stored as a numbered request, and
 * viewer_checkpoint turns it into a thrown FlowRestart once the flow is restartable. The
 * fast-forward flag puts music_time_ns on the virtual clock; fast_forward_end clears it and starts
 * the real-time clocks, fast_forward_cancel only clears it.
 */
#include "machine/viewer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/mode13h.h"
#include "machine/music_clock.h"
#include "machine/platform.h"
#include "machine/program_end.h"
#include "machine/replay_seam.h"
#include "base/steady_time.h"
#include "machine/vclock.h"

std::atomic<bool> flow_restartable{false};

namespace {
std::mutex pause_mutex;
std::condition_variable pause_changed;
bool paused = false;
int64_t paused_total_ns = 0;   // completed pauses
int64_t paused_since_ns = 0;   // steady time the current pause began

std::atomic<bool> fast_forwarding{false};
int64_t origin_t = 0;

// The standing request (0: none) and the target of the last one asked for.
std::mutex seek_mutex;
std::atomic<uint64_t> seek_request{0};
uint64_t seek_requests_made = 0;   // guarded by seek_mutex
SeekTarget last_seek;              // guarded by seek_mutex
std::atomic<int64_t> retrace_target{0};   // the retrace a fast-forward runs to, 0 none
std::atomic<int> volume{100};
std::atomic<bool> muted{false};
std::atomic<void (*)()> pause_listener{nullptr};
}  // namespace

int64_t play_now_ns() {
  std::lock_guard<std::mutex> lock(pause_mutex);
  // With 2 s of earlier pauses, a pause begun at steady time 5 s holds play time at 3 s. Resumed
  // at 9 s, the total becomes 6 s, so steady time 10 s reads 4 s.
  return (paused ? paused_since_ns : steady_now_ns()) - paused_total_ns;
}

// Counts completed pauses only, so a result computed before or during a pause is too early once
// that pause ends.
int64_t steady_ns_of_play(int64_t play_ns) {
  std::lock_guard<std::mutex> lock(pause_mutex);
  return play_ns + paused_total_ns;
}

void viewer_set_paused(bool on) {
  {
    std::lock_guard<std::mutex> lock(pause_mutex);
    // A repeated pause must not move paused_since_ns, or the time already held would be lost from
    // the total.
    if (on == paused) return;
    paused = on;
    if (on) paused_since_ns = steady_now_ns();
    else paused_total_ns += steady_now_ns() - paused_since_ns;
  }
  pause_changed.notify_all();
  // Called after the lock is released, so the listener may itself ask for the pause state or the
  // play time.
  if (void (*wake)() = pause_listener.load()) wake();
}

void set_pause_listener(void (*listener)()) { pause_listener.store(listener); }

bool viewer_paused() {
  std::lock_guard<std::mutex> lock(pause_mutex);
  return paused;
}

namespace {
// The caller holds pause_mutex. A close request, or a seek the flow can act on, ends the hold
// although paused stays true.
bool holding() {
  return paused && !close_requested.load(std::memory_order_relaxed) &&
         !(flow_restartable.load() && seek_request.load() != 0);
}
}  // namespace

// A new seek request does not notify pause_changed, so both loops look again about every 20 ms.
void viewer_wait_while_paused() {
  std::unique_lock<std::mutex> lock(pause_mutex);
  if (void (*yield)(int) = platform().yield) {
    // The machine needs its turn to end the pause (the web page's events).
    while (holding()) {
      // Released around the yield, because an event handled there may call viewer_set_paused,
      // which takes this mutex.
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
  // Cleared before the go_live calls, so that what they run no longer sees a fast-forward.
  fast_forwarding.store(false);
  if (music_clock().go_live) music_clock().go_live();
  if (platform().go_live) platform().go_live(quanta_ns(t));
}

// end_program needs this before its last trace line, which trace_line would drop during a
// fast-forward.
void fast_forward_cancel() {
  retrace_target.store(0);
  fast_forwarding.store(false);
}

int64_t output_origin_t() { return origin_t; }

void viewer_request_seek(const SeekTarget& target) {
  std::lock_guard<std::mutex> lock(seek_mutex);
  last_seek = target;
  // Numbers start at 1, so 0 can mean that no request stands.
  seek_request.store(++seek_requests_made);
}

bool viewer_seek_requested() { return seek_request.load() != 0; }

bool viewer_last_seek(SeekTarget& target) {
  std::lock_guard<std::mutex> lock(seek_mutex);
  target = last_seek;
  return seek_requests_made != 0;
}

bool viewer_seeking() { return seek_request.load() != 0 || fast_forward_active(); }

// Clears the request only if it is still the one started: if 4 arrives while 3 is starting, 4
// stands and the next checkpoint throws again.
void viewer_seek_started(uint64_t request) { seek_request.compare_exchange_strong(request, 0); }

void viewer_checkpoint() {
  if (replay_seam().checkpoint) replay_seam().checkpoint();
  check_close_request();
  if (!fast_forward_active()) {
    viewer_wait_while_paused();
    // Checked again because a close request may be what ended the pause.
    check_close_request();
  }
  if (flow_restartable.load() && seek_request.load() != 0) {
    std::unique_lock<std::mutex> lock(seek_mutex);
    // Read under the mutex, so the target and the number belong to the same request.
    const FlowRestart restart{last_seek, seek_request.load()};
    lock.unlock();
    // The request may have been cleared since the test made without the lock.
    if (restart.request != 0) throw restart;
  }
}

void fast_forward_retrace(int64_t retrace) { retrace_target.store(retrace); }

bool fast_forward_ends_by_retrace(int64_t retrace) {
  const int64_t target = retrace_target.load();
  return target > 0 && retrace >= target;
}

void follow_retrace_target(int64_t retrace) {
  const int64_t target = retrace_target.load();
  if (target <= 0 || retrace < target || !fast_forward_active()) return;
  // Cleared first, so one target ends one fast-forward.
  retrace_target.store(0);
  fast_forward_end(vclock_now());
}

void viewer_set_volume(int v) { volume.store(v < 0 ? 0 : v > 100 ? 100 : v); }
int viewer_volume() { return volume.load(); }
void viewer_set_muted(bool on) { muted.store(on); }
bool viewer_muted() { return muted.load(); }
// Muting leaves the stored volume alone, so unmuting brings it back.
int viewer_output_volume() { return muted.load() ? 0 : volume.load(); }
