// The steady clock in whole nanoseconds, the time base of the real-time clocks.
#pragma once
#include <errno.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <thread>

inline constexpr int64_t NS_PER_SECOND = 1000000000;

inline int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::chrono::steady_clock::time_point steady_time_at(int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Sleeps until the steady clock (CLOCK_MONOTONIC) reads ns: an absolute-time sleep, so a late
// start of the sleep does not make it end late.
inline void sleep_until_ns(int64_t ns) {
#if defined(__APPLE__)
  std::this_thread::sleep_until(steady_time_at(ns));   // no clock_nanosleep there
#else
  timespec at{time_t(ns / NS_PER_SECOND), long(ns % NS_PER_SECOND)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
#endif
}
