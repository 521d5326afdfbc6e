// The steady clock in whole nanoseconds, the time base of the real-time clocks.
#pragma once
#include <chrono>
#include <cstdint>

inline constexpr int64_t NS_PER_SECOND = 1000000000;

inline int64_t steady_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::chrono::steady_clock::time_point steady_time_at(int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}
