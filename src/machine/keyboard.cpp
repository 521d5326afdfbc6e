/*
 * Hands key codes from push_key to read_key in the order they were pushed. One mutex guards both
 * the queue and the flag that decides whether a read from an empty queue blocks or answers 0.
 */
#include "machine/keyboard.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
std::mutex key_mutex;
std::condition_variable key_ready;
std::deque<int> key_queue;
bool keys_arrive_in_real_time = false;
}  // namespace

void keyboard_wait_for_keys(bool wait) {
  std::lock_guard<std::mutex> lock(key_mutex);
  keys_arrive_in_real_time = wait;
}

bool key_pressed() {
  std::lock_guard<std::mutex> lock(key_mutex);
  return !key_queue.empty();
}

int read_key() {
  std::unique_lock<std::mutex> lock(key_mutex);
  if (key_queue.empty()) {
    // Headless, nothing will ever arrive: answer as if no character came.
    if (!keys_arrive_in_real_time) return 0;
    // The wait releases the mutex while it sleeps, so push_key can get in; the predicate sends a
    // spurious wake-up back to sleep.
    key_ready.wait(lock, [] { return !key_queue.empty(); });
  }
  const int code = key_queue.front();
  key_queue.pop_front();
  return code;
}

void push_key(int code) {
  {
    std::lock_guard<std::mutex> lock(key_mutex);
    // Only the low byte is kept: 0x141 is queued as 0x41.
    key_queue.push_back(code & 255);
  }
  key_ready.notify_one();
}

void keyboard_clear() {
  std::lock_guard<std::mutex> lock(key_mutex);
  key_queue.clear();
}
