// The real-time clocks. With an audio device, its thread renders ticks (audio_fill) and every
// row is scheduled for the moment its first sample is heard; without one, a thread renders the
// ticks silently on the system clock. A timer thread raises each row's commands and updates
// the status at the row's moment.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "display/steady_time.h"
#include "display/viewer.h"
#include "player/player_internal.h"

namespace {

struct RowEvent {
  int64_t due_ns;
  int64_t start_sample;
  int position, pattern, row;
  bool status;          // false: only commands that waited for the handler's registration
};

std::mutex mutex;
std::condition_variable wake;
std::deque<RowEvent> events;          // in time order
std::deque<RowEvent> unheard;         // rows raised before a handler was registered
// A thread still running when the process exits (exit() from a library, e.g. when the X server
// goes away) is let go rather than taking the process down through std::terminate.
struct PlayerThread {
  std::thread thread;
  ~PlayerThread() {
    if (thread.joinable()) thread.detach();
  }
};
PlayerThread timer_thread, silent_thread;
bool running = false;
bool with_device = false;
int64_t device_latency_ns = 0;

// Audio thread state, under audio_mutex (the device keeps calling while nothing plays).
std::mutex audio_mutex;
bool output_live = false;
std::vector<int16_t> carry;           // samples of the last tick not yet handed over
size_t carry_at = 0;
int64_t handed_over = 0;              // stream position of the next buffer's first frame
std::deque<RowEvent> rendered_rows;   // rows rendered but not yet handed over
int64_t silent_from_sample = 0;       // the stream position the silent clock starts at

// While paused the play clock stands still: the threads look again a little later.
constexpr auto PAUSE_POLL = std::chrono::milliseconds(10);

template <class Lock>
void wait_for_play_time(std::condition_variable& cv, Lock& lock, int64_t due) {
  if (viewer_paused()) cv.wait_for(lock, PAUSE_POLL);
  else cv.wait_until(lock, steady_time_at(steady_ns_of_play(due)));
}

// --keys: the keys due by the row's first audible sample join the queue before its commands.
void raise(const RowEvent& e) {
  if (e.status && player_row_probe) player_row_probe(e.start_sample, steady_now_ns());
  if (raise_row(e.start_sample, e.position, e.pattern, e.row, !e.status)) return;
  std::lock_guard<std::mutex> lock(mutex);
  unheard.push_back({e.due_ns, e.start_sample, e.position, e.pattern, e.row, false});
}

void timer_loop() {
  std::unique_lock<std::mutex> lock(mutex);
  while (running) {
    if (events.empty()) {
      wake.wait(lock);
      continue;
    }
    const int64_t due = events.front().due_ns;
    if (viewer_paused() || play_now_ns() < due) {
      wait_for_play_time(wake, lock, due);
      continue;
    }
    const RowEvent e = events.front();
    events.pop_front();
    lock.unlock();
    raise(e);
    lock.lock();
  }
}

void schedule(const RowEvent& e) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
  }
  wake.notify_all();
}

// No device: each tick is rendered at its own moment on the system clock, and its row raised.
void silent_loop() {
  const int rate = mixing_rate();
  const int64_t start = play_now_ns() - silent_from_sample * NS_PER_SECOND / rate;
  std::unique_lock<std::mutex> lock(mutex);
  while (running) {
    const int64_t due = start + next_tick_sample() * NS_PER_SECOND / rate;
    if (viewer_paused() || play_now_ns() < due) {
      wait_for_play_time(wake, lock, due);
      continue;
    }
    lock.unlock();
    const Tick tick = render_tick();
    if (tick.row_start) raise({due, tick.start_sample, tick.position, tick.pattern, tick.row, true});
    lock.lock();
  }
}

}  // namespace

bool realtime_open(std::string& driver, std::string& device, std::string& warning) {
  with_device = false;
  driver = "system clock";
  device = "no sound output";
  if (player_options.no_sound) {
    warning = "sound is off (--no-sound)";
    return false;
  }
  std::string error;
  if (!audio_open(player_options.audio_device, mixing_rate(), driver, device, device_latency_ns, error)) {
    driver = "system clock";
    device = "no sound output";
    warning = "no audio device (" + error + ")";
    return false;
  }
  with_device = true;
  return true;
}

void realtime_start(int64_t from_sample, const std::vector<int16_t>& first_samples) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    events.clear();
    unheard.clear();
    running = true;
  }
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    carry = first_samples;
    carry_at = 0;
    handed_over = from_sample;
    rendered_rows.clear();
    output_live = true;
  }
  silent_from_sample = from_sample;
  timer_thread.thread = std::thread(timer_loop);
  if (with_device) audio_start();
  else silent_thread.thread = std::thread(silent_loop);
}

// The device stays open and plays silence until playback starts again or it is closed.
void realtime_stop() {
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    output_live = false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    running = false;
  }
  wake.notify_all();
  if (silent_thread.thread.joinable()) silent_thread.thread.join();
  if (timer_thread.thread.joinable()) timer_thread.thread.join();
  events.clear();
  unheard.clear();
}

void realtime_close() {
  if (with_device) audio_close();
  with_device = false;
}

void realtime_handler_registered() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    const int64_t now = play_now_ns();
    for (RowEvent& e : unheard) e.due_ns = now;
    events.insert(events.begin(), unheard.begin(), unheard.end());
    unheard.clear();
  }
  wake.notify_all();
}

void audio_fill(int16_t* out, int frames) {
  std::lock_guard<std::mutex> audio_lock(audio_mutex);
  if (!output_live || viewer_paused()) {
    std::fill(out, out + 2 * size_t(frames), int16_t(0));
    return;
  }
  const int rate = mixing_rate();
  int filled = 0;
  while (filled < frames) {
    if (carry_at >= carry.size()) {
      const Tick tick = render_tick();
      carry.assign(tick.samples, tick.samples + 2 * size_t(tick.frames));
      carry_at = 0;
      if (tick.row_start) rendered_rows.push_back({0, tick.start_sample, tick.position, tick.pattern, tick.row, true});
    }
    const size_t n = std::min(carry.size() - carry_at, 2 * size_t(frames - filled));
    std::copy(carry.begin() + long(carry_at), carry.begin() + long(carry_at + n), out + 2 * filled);
    carry_at += n;
    filled += int(n / 2);
  }
  // The volume scales what is heard only.
  const int volume = viewer_output_volume();
  if (volume < 100)
    for (int i = 0; i < 2 * frames; ++i) out[i] = int16_t(out[i] * volume / 100);
  // The buffer reaches the output now; a row is heard its offset and the device latency later.
  const int64_t handover = play_now_ns();
  while (!rendered_rows.empty() && rendered_rows.front().start_sample < handed_over + frames) {
    RowEvent e = rendered_rows.front();
    rendered_rows.pop_front();
    e.due_ns = handover + (e.start_sample - handed_over) * NS_PER_SECOND / rate + device_latency_ns;
    schedule(e);
  }
  if (player_output_probe) player_output_probe(handed_over, frames, rate, steady_now_ns());
  handed_over += frames;
}
