#include "window/frame_history.h"

#include <cstring>
#include <mutex>

#include "machine/vga.h"

namespace {

struct HistoryFrame {
  int64_t retrace = -1;
  uint8_t screen[FRAME_BYTES];
  uint8_t table[PALETTE_BYTES];
};

// A few frames are enough: the scan-out chooses at most one refresh behind the newest.
constexpr int KEPT = 4;
HistoryFrame frames[KEPT];
int64_t newest = -1;
std::mutex history_mutex;

}  // namespace

void frame_history_keep(int64_t retrace, const uint8_t* screen, const uint8_t* colour_table) {
  std::lock_guard<std::mutex> lock(history_mutex);
  HistoryFrame& f = frames[uint64_t(retrace) % KEPT];
  f.retrace = retrace;
  std::memcpy(f.screen, screen, FRAME_BYTES);
  std::memcpy(f.table, colour_table, PALETTE_BYTES);
  if (retrace > newest) newest = retrace;
}

int64_t frame_history_newest() {
  std::lock_guard<std::mutex> lock(history_mutex);
  return newest;
}

int64_t frame_history_get(int64_t k, uint8_t* screen_out, uint8_t* table_out) {
  std::unique_lock<std::mutex> lock(history_mutex);
  if (newest < 0 || k >= newest) {
    const int64_t shown = newest;
    lock.unlock();
    snapshot_display(screen_out, table_out);
    return shown;
  }
  // The newest kept frame at or before k; the oldest kept when k is older than all.
  const HistoryFrame* best = nullptr;
  const HistoryFrame* oldest = nullptr;
  for (const HistoryFrame& f : frames) {
    if (f.retrace < 0) continue;
    if (f.retrace <= k && (!best || f.retrace > best->retrace)) best = &f;
    if (!oldest || f.retrace < oldest->retrace) oldest = &f;
  }
  if (!best) best = oldest;
  std::memcpy(screen_out, best->screen, FRAME_BYTES);
  std::memcpy(table_out, best->table, PALETTE_BYTES);
  return best->retrace;
}

void frame_history_reset() {
  std::lock_guard<std::mutex> lock(history_mutex);
  for (HistoryFrame& f : frames) f.retrace = -1;
  newest = -1;
}
