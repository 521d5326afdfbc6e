// What the heads-up line of the window shows: scene, order position and row, last sync
// command, as the flow reports them; the picture offset for a while after it was changed. No SDL here, so the flow's code links it in every build.
#include <atomic>
#include <cstdio>
#include <string>

#include "display/av_offset.h"
#include "display/running_scene.h"
#include "display/window.h"
#include "display/window_internal.h"

namespace {

std::atomic<int> hud_position{-1};
std::atomic<int> hud_row{-1};
std::atomic<int> hud_sync{-1};
std::string hud_data_folder;   // set before the flow starts, read-only afterwards

void append_number(std::string& s, int value) {
  s += value < 0 ? std::string("-") : std::to_string(value);
}

}  // namespace

void hud_set_status(int position, int row) {
  hud_position.store(position, std::memory_order_relaxed);
  hud_row.store(row, std::memory_order_relaxed);
}

void hud_set_sync(int command) { hud_sync.store(command, std::memory_order_relaxed); }

void hud_set_data_folder(const std::string& folder) { hud_data_folder = folder; }

std::string hud_line(double frames_per_second) {
  std::string s = "SCENE ";
  const int scene = current_scene.load(std::memory_order_relaxed);
  append_number(s, scene > 0 ? scene : -1);
  s += "  POS ";
  append_number(s, hud_position.load(std::memory_order_relaxed));
  s += " ROW ";
  append_number(s, hud_row.load(std::memory_order_relaxed));
  char fps[32];
  std::snprintf(fps, sizeof fps, "  FPS %.1f  SYNC ", frames_per_second);
  s += fps;
  append_number(s, hud_sync.load(std::memory_order_relaxed));
  if (!hud_data_folder.empty()) {
    // The font has capitals only.
    s += "  DATA ";
    for (char c : hud_data_folder) s += c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  return s;
}

std::string hud_text(bool line_on, double frames_per_second, int64_t now_ns) {
  constexpr int64_t OFFSET_SHOWN_NS = 2000000000;
  std::string s = line_on ? hud_line(frames_per_second) : std::string();
  const int64_t changed = av_offset_changed_at();
  if (changed != 0 && now_ns - changed < OFFSET_SHOWN_NS)
    s += (s.empty() ? "" : "  ") + std::string("AV OFFSET ") + av_offset_text(av_offset_ms());
  return s;
}
