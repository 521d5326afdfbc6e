/*
 * Emulates the display, its colour table, the retrace and the keyboard in memory. Drawing code
 * hands over frames with present_frame, which waits for a retrace, copies the picture to screen
 * and records it; snapshot_display gives another thread a copy to show. The retrace comes from
 * realtime_wait_retrace if set, otherwise from the virtual clock. Separate mutexes guard the
 * picture, the table and the keys, and end_program closes the records before the process ends.
 */
#include "display/vga.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "display/trace.h"
#include "display/vclock.h"

uint8_t screen[FRAME_BYTES];
uint8_t colour_table[PALETTE_BYTES];
// Recursive, so a thread that holds it across several changes can still call the functions below.
std::recursive_mutex dac_mutex;
std::mutex screen_mutex;

void (*realtime_wait_retrace)() = nullptr;
void (*exit_hook)(int status) = nullptr;
int (*finish_hook)(int status) = nullptr;
std::atomic<bool> close_requested{false};
void (*close_hook)() = nullptr;
std::atomic<int> current_scene{0};
void (*present_probe)(bool entering) = nullptr;

namespace {
int64_t last_retrace = 0;
std::mutex key_mutex;
std::condition_variable key_ready;
std::deque<int> key_queue;
}  // namespace

void set_graphics_mode() { trace_line("G"); }

void set_text_mode() { trace_line("X"); }

void set_palette(const uint8_t* palette) {
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  std::memcpy(colour_table, palette, PALETTE_BYTES);
  // Written with dac_mutex held, which fixes the lock order: dac_mutex first, then the trace's
  // mutex.
  trace_line("L %08x", crc32_of(colour_table, PALETTE_BYTES));
}

void read_dac_entry(int index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  // The index wraps: 256 means entry 0.
  const uint8_t* e = colour_table + 3 * (index & 255);
  red = e[0];
  green = e[1];
  blue = e[2];
}

void write_dac_entry(int index, uint8_t red, uint8_t green, uint8_t blue) {
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  uint8_t* e = colour_table + 3 * (index & 255);
  // An entry keeps 6 bits per colour, so 64 becomes 0. set_palette copies its values unmasked.
  e[0] = red & 63;
  e[1] = green & 63;
  e[2] = blue & 63;
}

void wait_vertical_retrace() {
  // Tested before the wait, so a flow that keeps waiting for retraces notices a close request.
  check_close_request();
  if (realtime_wait_retrace) {
    realtime_wait_retrace();
    ++last_retrace;
  } else {
    // The next retrace strictly after now, so a call made during a retrace waits a whole period.
    const int64_t next = (vclock_now() / QUANTA_PER_RETRACE + 1) * QUANTA_PER_RETRACE;
    vclock_advance(next);
    last_retrace = next / QUANTA_PER_RETRACE;
  }
  trace_line("T %lld", static_cast<long long>(last_retrace));
}

int64_t retrace_number() { return last_retrace; }

void present_frame(const uint8_t* frame) {
  if (present_probe) present_probe(true);
  wait_vertical_retrace();
  {
    std::lock_guard<std::mutex> lock(screen_mutex);
    std::memcpy(screen, frame, FRAME_BYTES);
  }
  // A private copy, so that the checksum and the dump describe the same table and dac_mutex is not
  // held during file output.
  uint8_t table[PALETTE_BYTES];
  {
    std::lock_guard<std::recursive_mutex> lock(dac_mutex);
    std::memcpy(table, colour_table, PALETTE_BYTES);
  }
  if (trace_active())
    trace_line("P %08x %08x", crc32_of(frame, FRAME_BYTES), crc32_of(table, PALETTE_BYTES));
  dump_frame(frame, table);
  if (present_probe) present_probe(false);
}

void copy_picture_to_screen(const uint8_t* picture) {
  {
    std::lock_guard<std::mutex> lock(screen_mutex);
    std::memcpy(screen, picture, FRAME_BYTES);
  }
  if (trace_active()) trace_line("V %08x", crc32_of(picture, FRAME_BYTES));
}

bool key_pressed() {
  std::lock_guard<std::mutex> lock(key_mutex);
  return !key_queue.empty();
}

int read_key() {
  std::unique_lock<std::mutex> lock(key_mutex);
  if (key_queue.empty()) {
    // Headless, nothing will ever arrive: answer as if no character came.
    if (!realtime_wait_retrace) return 0;
    // The wait releases key_mutex, so push_key can get in, and the condition is tested again after
    // each wake-up.
    key_ready.wait(lock, [] { return !key_queue.empty(); });
  }
  const int code = key_queue.front();
  key_queue.pop_front();
  return code;
}

void push_key(int code) {
  {
    std::lock_guard<std::mutex> lock(key_mutex);
    key_queue.push_back(code & 255);
  }
  key_ready.notify_one();
}

// Takes one lock at a time: each array is copied whole, but the table may be newer than the
// picture.
void snapshot_display(uint8_t* screen_out, uint8_t* colour_table_out) {
  {
    std::lock_guard<std::mutex> lock(screen_mutex);
    std::memcpy(screen_out, screen, FRAME_BYTES);
  }
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  std::memcpy(colour_table_out, colour_table, PALETTE_BYTES);
}

void check_close_request() {
  if (!close_requested.load(std::memory_order_relaxed) || !close_hook) return;
  void (*hook)() = close_hook;
  // Cleared before the call, so a retrace wait inside the hook does not start it again.
  close_hook = nullptr;
  hook();
}

[[noreturn]] void end_program(int status) {
  if (finish_hook) {
    int (*hook)(int) = finish_hook;
    // Also cleared first, so a hook that itself ends the program is not run twice. Its result
    // replaces the status.
    finish_hook = nullptr;
    status = hook(status & 255);
  }
  // The last line of the trace, so it has to come before trace_close. A failed close below still
  // turns the exit status into 255.
  trace_line("E %d", status & 255);
  if (!trace_close()) {
    std::fprintf(stderr, "retrace: cannot write the trace (disk full?)\n");
    status = 255;
  }
  if (!dump_frames_close()) status = 255;
  std::fflush(stdout);
  std::fflush(stderr);
  // The hook may keep this thread and end the process elsewhere; std::exit is reached only without
  // a hook or if it returns.
  if (exit_hook) exit_hook(status & 255);
  std::exit(status & 255);
}
