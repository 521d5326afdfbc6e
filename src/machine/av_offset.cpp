/*
 * Keeps one picture offset in an atomic, so threads read it without a lock. A relative change goes
 * through the absolute setter, which clamps, stores and then calls the listener; only the relative
 * path also stamps the time. Parsing and formatting leave this state alone.
 */
#include "machine/av_offset.h"

#include <algorithm>
#include <atomic>

#include "base/steady_time.h"

namespace {
std::atomic<int> offset_ms{0};
std::atomic<int64_t> changed_at{0};
std::atomic<void (*)()> listener{nullptr};
}  // namespace

int av_offset_ms() { return offset_ms.load(std::memory_order_relaxed); }
int64_t av_offset_ns() { return int64_t(av_offset_ms()) * 1000000; }

int set_av_offset_ms(int ms) {
  const int value = std::clamp(ms, AV_OFFSET_MIN_MS, AV_OFFSET_MAX_MS);
  offset_ms.store(value, std::memory_order_relaxed);
  // Loaded once, so the null test and the call use the same pointer. The store comes first, so a
  // listener reading the offset gets the new value.
  if (void (*wake)() = listener.load()) wake();
  return value;
}

int change_av_offset_ms(int delta) {
  // Only the window's event loop changes it while playing, so read-then-set does not race.
  const int value = set_av_offset_ms(av_offset_ms() + delta);
  changed_at.store(steady_now_ns(), std::memory_order_relaxed);
  return value;
}

void set_av_offset_listener(void (*wake)()) { listener.store(wake); }
int64_t av_offset_changed_at() { return changed_at.load(std::memory_order_relaxed); }

std::string av_offset_text(int ms) {
  std::string text = ms > 0 ? "+" : "";
  text += std::to_string(ms);
  text += " MS";
  return text;
}

bool parse_av_offset(const std::string& text, int& ms, std::string& error) {
  const bool negative = !text.empty() && text[0] == '-';
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  long value = 0;
  // Five digits at most keep value under 100000, so it cannot overflow; a lone sign leaves no
  // digits and fails.
  const bool digits = i < text.size() && text.size() - i <= 5 &&
                      std::all_of(text.begin() + long(i), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits)
    for (; i < text.size(); ++i) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  // Out-of-range input is refused, not clamped: "-501" fails and ms stays untouched.
  if (!digits || value < AV_OFFSET_MIN_MS || value > AV_OFFSET_MAX_MS) {
    error = "--av-offset: expected whole milliseconds from " + std::to_string(AV_OFFSET_MIN_MS) + " to " +
            std::to_string(AV_OFFSET_MAX_MS) + ", got \"" + text + "\"";
    return false;
  }
  ms = int(value);
  return true;
}
