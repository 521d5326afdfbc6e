// The real-time clocks. With an audio device, its thread renders ticks (audio_fill) and every
// row is scheduled for the moment its first sample is heard; without one, a thread renders the
// ticks silently on the system clock. A timer thread raises each row's commands and updates
// the status at the row's moment plus the picture offset (machine/av_offset.h).
//
// Every moment here is on the play clock (machine/viewer.h), which stands still while the
// viewer is paused: paused, the output gets silence, the queue and the rows wait, and on resume
// all of them go on from the sample they held.
//
// A negative offset raises a row before its sound reaches the output, so the music is rendered
// that far ahead of what the output has taken: rendered samples wait in a queue until the
// device asks for them. The output is delayed only at the start, by silence a little longer
// than the offset, so that the first rows can be shown before they are heard. A row whose
// buffer has not yet been handed over is scheduled by the device's clock (device_clock.h); its
// hand-over then sets the exact moment, unless the row had to be raised before it. Changing
// the offset moves every row not yet raised; they are raised one by one from the front, so
// none twice, none skipped, in order.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "machine/av_offset.h"
#include "base/steady_time.h"
#include "machine/viewer.h"
#include "player/device_clock.h"
#include "player/player_internal.h"

namespace {

// Rendered this much further ahead than the offset asks for, so that a step of the offset
// towards negative finds the rows due in the meantime already known.
constexpr int64_t AHEAD_MARGIN_NS = 20000000;
// Raised at once: commands that waited for the handler's registration.
constexpr int64_t AT_ONCE = INT64_MIN / 4;
// A row due after its buffer's predicted hand-over waits this much longer for the exact moment.
constexpr int64_t EXACT_WAIT_NS = 5000000;

struct RowEvent {
  int64_t heard_ns;      // when its first sample is heard (predicted until its hand-over)
  int64_t start_sample;
  int position, pattern, row;
  bool status;           // false: only commands that waited for the handler's registration
  bool exact;            // heard_ns comes from its own buffer's hand-over (or the system clock)
  int64_t buffer_ns;     // not exact: the predicted hand-over of its buffer
};

std::mutex mutex;
std::condition_variable wake;
std::deque<RowEvent> events;          // in stream order, not yet raised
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

// Audio thread state, under audio_mutex (the device stays open and keeps calling while nothing
// plays, e.g. during a jump's fast-forward).
std::mutex audio_mutex;
bool output_live = false;
bool pause_gap = false;               // silence was handed over for a pause since the last buffer
std::vector<int16_t> queued;          // rendered samples the output has not taken yet
size_t queued_at = 0;                 // index of the next one
int64_t handed_over = 0;              // stream position of the next buffer's first frame
std::vector<RowEvent> learned;        // rows rendered in this callback
DeviceClock device_clock;
int64_t silent_from_sample = 0;       // the stream position the silent clock starts at

// The clock threads wait on the play clock; a pause holds them until it ends.
void wait_for_play_time(std::unique_lock<std::mutex>& lock, int64_t due) {
  if (viewer_paused()) wake.wait(lock, [] { return !viewer_paused() || !running; });
  else wake.wait_until(lock, steady_time_at(steady_ns_of_play(due)));
}

int64_t due_ns(const RowEvent& e) {
  if (e.heard_ns == AT_ONCE) return AT_ONCE;
  const int64_t due = e.heard_ns + av_offset_ns();
  if (e.exact || due < e.buffer_ns) return due;
  return std::max(due, e.buffer_ns + EXACT_WAIT_NS);
}

// How far ahead of the moment a sample is heard its row must be known.
int64_t render_ahead_ns(int64_t latency_ns) {
  return std::max<int64_t>(0, -av_offset_ns() - latency_ns) + AHEAD_MARGIN_NS;
}

// The silence before the music when the offset shows the first rows before they can be heard.
int64_t lead_in_ns(int64_t latency_ns) {
  return av_offset_ns() + latency_ns < 0 ? render_ahead_ns(latency_ns) : 0;
}

// Through the mutex, so that a clock thread between reading the offset (or the pause) and waiting
// cannot miss it.
void clocks_changed() {
  { std::lock_guard<std::mutex> lock(mutex); }
  wake.notify_all();
}

// --keys: the keys due by the row's first audible sample join the queue before its commands.
void raise(const RowEvent& e) {
  if (e.status && player_row_probe) player_row_probe(e.start_sample, steady_now_ns());
  if (raise_row(e.start_sample, e.position, e.pattern, e.row, !e.status)) return;
  std::lock_guard<std::mutex> lock(mutex);
  unheard.push_back({AT_ONCE, e.start_sample, e.position, e.pattern, e.row, false, true, 0});
}

void timer_loop() {
  std::unique_lock<std::mutex> lock(mutex);
  while (running) {
    if (events.empty()) {
      wake.wait(lock);
      continue;
    }
    const int64_t due = due_ns(events.front());
    const int64_t now = play_now_ns();
    // Asleep until the row is due (an absolute-time wait on the steady clock, ending within
    // the timer slack of the flow's threads); a new row, a pause or an offset change wakes it
    // to look again.
    if (viewer_paused() || now < due) {
      wait_for_play_time(lock, due);
      continue;
    }
    const RowEvent e = events.front();
    events.pop_front();
    lock.unlock();
    raise(e);
    lock.lock();
  }
}

// No device: each tick is heard at its own moment on the system clock; it is rendered as far
// ahead of that as the offset needs.
void silent_loop() {
  const int rate = mixing_rate();
  const int64_t start = play_now_ns() + lead_in_ns(0) - silent_from_sample * NS_PER_SECOND / rate;
  std::unique_lock<std::mutex> lock(mutex);
  while (running) {
    const int64_t heard = start + next_tick_sample() * NS_PER_SECOND / rate;
    const int64_t render_at = heard - render_ahead_ns(0);
    if (viewer_paused() || play_now_ns() < render_at) {
      wait_for_play_time(lock, render_at);
      continue;
    }
    lock.unlock();
    const Tick tick = render_tick();
    if (tick.ends_song) report_song_end_in_real_time();
    lock.lock();
    if (tick.row_start) {
      events.push_back({heard, tick.start_sample, tick.position, tick.pattern, tick.row, true, true, 0});
      wake.notify_all();
    }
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
  if (!audio_open(player_options.audio_device, mixing_rate(), player_options.audio_buffer, driver, device,
                  device_latency_ns, error)) {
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
    // The lead-in's silence stands before stream sample from_sample, then the rest of the tick
    // rendered on the virtual clock.
    std::lock_guard<std::mutex> lock(audio_mutex);
    const int64_t lead_in = with_device ? lead_in_ns(device_latency_ns) * mixing_rate() / NS_PER_SECOND : 0;
    queued.assign(2 * size_t(lead_in), 0);
    queued.insert(queued.end(), first_samples.begin(), first_samples.end());
    queued_at = 0;
    handed_over = from_sample - lead_in;
    device_clock.reset(mixing_rate());
    pause_gap = false;
    output_live = true;
  }
  silent_from_sample = from_sample;
  set_av_offset_listener(clocks_changed);
  set_pause_listener(clocks_changed);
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
  set_av_offset_listener(nullptr);
  set_pause_listener(nullptr);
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

int64_t player_output_latency_ns() { return with_device ? device_latency_ns : 0; }

void realtime_handler_registered() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    events.insert(events.begin(), unheard.begin(), unheard.end());
    unheard.clear();
  }
  wake.notify_all();
}

void audio_fill(int16_t* out, int frames) {
  std::lock_guard<std::mutex> audio_lock(audio_mutex);
  if (!output_live || viewer_paused()) {
    std::fill(out, out + 2 * size_t(frames), int16_t(0));
    pause_gap = output_live;
    return;
  }
  const int rate = mixing_rate();
  const size_t wanted = 2 * (size_t(frames) + size_t(render_ahead_ns(device_latency_ns) * rate / NS_PER_SECOND));
  learned.clear();
  while (queued.size() - queued_at < wanted) {
    const Tick tick = render_tick();
    if (tick.ends_song) report_song_end_in_real_time();
    queued.insert(queued.end(), tick.samples, tick.samples + 2 * size_t(tick.frames));
    if (tick.row_start)
      learned.push_back({0, tick.start_sample, tick.position, tick.pattern, tick.row, true, false, 0});
  }
  std::copy(queued.begin() + long(queued_at), queued.begin() + long(queued_at + 2 * size_t(frames)), out);
  queued_at += 2 * size_t(frames);
  if (queued_at >= queued.size() / 2) {
    queued.erase(queued.begin(), queued.begin() + long(queued_at));
    queued_at = 0;
  }
  // The volume scales what is heard only.
  const int volume = viewer_output_volume();
  if (volume < 100)
    for (int i = 0; i < 2 * frames; ++i) out[i] = int16_t(out[i] * volume / 100);
  // The buffer reaches the output now; a sample in it is heard its place and the device latency
  // later. Rows of later buffers are heard when the device's clock says it takes them.
  const int64_t handover = play_now_ns();
  // The interval across a pause is not the device's pace.
  if (pause_gap) device_clock.skip_interval();
  pause_gap = false;
  device_clock.note(handed_over, handover);
  {
    std::lock_guard<std::mutex> lock(mutex);
    events.insert(events.end(), learned.begin(), learned.end());
    for (RowEvent& e : events) {
      if (e.exact) continue;
      if (e.start_sample < handed_over + frames) {
        e.heard_ns = handover + (e.start_sample - handed_over) * NS_PER_SECOND / rate + device_latency_ns;
        e.exact = true;
      } else {
        // Every buffer has the same size.
        const int64_t next = handed_over + frames;
        e.buffer_ns = device_clock.predict(next + (e.start_sample - next) / frames * frames);
        e.heard_ns = device_clock.predict(e.start_sample) + device_latency_ns;
      }
    }
  }
  wake.notify_all();
  if (player_output_probe) player_output_probe(handed_over, frames, rate, steady_now_ns());
  handed_over += frames;
}
