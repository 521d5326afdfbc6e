// What the heads-up line of the window shows: scene, order position and row, last sync
// command, as the flow reports them, with the viewer's state; the picture offset for a while
// after it was changed. No SDL here, so the flow's code links it in every build.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "machine/hud.h"

#include "machine/av_offset.h"
#include "machine/running_scene.h"
#include "base/mode13h.h"
#include "base/steady_time.h"
#include "machine/viewer.h"

namespace {

std::atomic<int> hud_position{-1};
std::atomic<int> hud_row{-1};
std::atomic<int> hud_sync{-1};
std::atomic<int64_t> hud_sync_at{0};          // play clock of the last non-zero command
// Commands of 0 on consecutive rows: the song's row the last one came on and how many rows in
// a row had one (a row's commands come before its status, so that is the status row + 1).
std::atomic<int> zero_sync_row{-1};
std::atomic<int> zero_sync_run{0};
constexpr int EVERY_ROW_RUN = 3;   // rows in a row that count as "every row"
std::mutex notice_lock;
std::string notice;              // guarded by notice_lock
int64_t notice_until = 0;        // steady clock; guarded by notice_lock
std::atomic<int64_t> volume_shown_until{0};   // steady clock
std::string hud_data_folder;   // set before the flow starts, read-only afterwards
// The song's timeline, set before the flow starts: rows before each order position.
std::vector<int> rows_before;
double row_seconds = 0;
int natural_end_rows = 0;   // rows up to the end of the last scene
std::atomic<int> scene_count{0};

int rows_at(int position, int row) {
  if (rows_before.empty() || position < 0) return 0;
  const size_t p = std::min(size_t(position), rows_before.size() - 1);
  return rows_before[p] + row;
}

std::string minutes(double seconds) {
  const int s = seconds < 0 ? 0 : int(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

std::string volume_text() {
  return viewer_muted() ? std::string("MUTED") : "VOLUME " + std::to_string(viewer_volume());
}

void append_number(std::string& s, int value) {
  s += value < 0 ? std::string("-") : std::to_string(value);
}

// The rows of the timeline before a time of music, at the song's initial pace.
int rows_of_ns(int64_t ns) {
  if (row_seconds <= 0) return 0;
  return int(double(ns) / (row_seconds * 1e9));
}

// Where a seek under way lands, in rows of the timeline; false when no seek of the viewer's is
// under way (the start-up's own fast-forward to --start shows the status it passes).
bool seek_rows(int& rows) {
  SeekTarget target;
  if (!viewer_seeking() || !viewer_last_seek(target)) return false;
  switch (target.kind) {
    case SeekKind::scene: rows = rows_at(int(target.value) - 1, 0); break;
    case SeekKind::time: rows = rows_of_ns(target.value); break;
    case SeekKind::retrace:
      rows = rows_of_ns(int64_t(double(target.value) * DOTS_PER_FRAME * 1e9 / DOT_CLOCK_HZ));
      break;
  }
  if (target.kind == SeekKind::scene && target.value <= 1) rows = 0;
  return true;
}

// The order position and row holding the timeline's row rows.
void place_of_rows(int rows, int& position, int& row) {
  position = 0;
  while (position + 1 < int(rows_before.size()) - 1 && rows_before[position + 1] <= rows) ++position;
  row = rows_before.empty() ? 0 : rows - rows_before[position];
}

std::atomic<double> pointer_fraction{-1};

}  // namespace

void hud_restart(int position, int row) {
  hud_set_status(position, row);
  hud_sync.store(-1);
  zero_sync_row.store(-1);
  zero_sync_run.store(0);
}

void hud_set_pointer(double fraction) { pointer_fraction.store(fraction); }
double hud_pointer() { return pointer_fraction.load(); }

int64_t hud_scene_start_ns(int scene) {
  return scene <= 1 ? 0 : int64_t(double(rows_at(scene - 1, 0)) * row_seconds * 1e9);
}

int64_t hud_total_ns() { return int64_t(double(natural_end_rows) * row_seconds * 1e9); }

void hud_set_status(int position, int row) {
  hud_position.store(position, std::memory_order_relaxed);
  hud_row.store(row, std::memory_order_relaxed);
}

void hud_set_sync(int command) {
  if (command == 0) {
    const int row = rows_at(hud_position.load(std::memory_order_relaxed),
                            std::max(0, hud_row.load(std::memory_order_relaxed))) + 1;
    const int last = zero_sync_row.exchange(row, std::memory_order_relaxed);
    if (row != last) zero_sync_run.store(row == last + 1 ? zero_sync_run.load() + 1 : 1, std::memory_order_relaxed);
    return;
  }
  hud_sync.store(command, std::memory_order_relaxed);
  hud_sync_at.store(play_now_ns(), std::memory_order_relaxed);
}

void hud_set_song(const HudSong& song) {
  rows_before.assign(1, 0);
  for (int rows : song.rows_per_position) rows_before.push_back(rows_before.back() + rows);
  row_seconds = song.seconds_per_row;
  const int last = int(song.rows_per_position.size()) - 1;
  natural_end_rows = last >= song.end_position ? rows_at(song.end_position, song.end_row) : rows_before.back();
}

void hud_set_scene_count(int count) { scene_count.store(count); }
int hud_scene_count() { return scene_count.load(); }

void hud_show_volume() { volume_shown_until.store(steady_now_ns() + 2 * NS_PER_SECOND); }

double hud_elapsed_fraction() {
  if (natural_end_rows <= 0) return 0;
  int rows = 0;
  if (!seek_rows(rows)) rows = rows_at(hud_position.load(), std::max(0, hud_row.load()));
  const double f = double(rows) / natural_end_rows;
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

std::vector<double> hud_scene_marks() {
  std::vector<double> marks;
  if (natural_end_rows <= 0) return marks;
  // Scene n + 1 starts at order position n.
  for (int position = 1; position < scene_count && position < int(rows_before.size()); ++position)
    marks.push_back(double(rows_before[position]) / natural_end_rows);
  return marks;
}

void hud_show_notice(const std::string& text) {
  std::lock_guard<std::mutex> hold(notice_lock);
  notice = text;
  notice_until = steady_now_ns() + 2 * NS_PER_SECOND;
}

namespace {

std::string notice_text() {
  std::lock_guard<std::mutex> hold(notice_lock);
  return steady_now_ns() < notice_until ? notice : std::string();
}

}  // namespace

std::string hud_note() {
  std::string s = viewer_seeking() ? "SEEKING" : "";
  if (s.empty()) {
    if (viewer_paused()) s = "PAUSED";
    if (steady_now_ns() < volume_shown_until.load()) s += (s.empty() ? "" : "  ") + volume_text();
  }
  const std::string n = notice_text();
  if (!n.empty()) s += (s.empty() ? "" : "  ") + n;
  return s;
}

void hud_set_data_folder(const std::string& folder) { hud_data_folder = folder; }

namespace {

void append_field(std::string& s, const std::string& field) {
  if (!field.empty()) s += (s.empty() ? "" : "  ") + field;
}

// The line's fields up to the volume: time, scene, position and row, rate, sync, the viewer.
std::string status_fields(double frames_per_second) {
  int position = hud_position.load(std::memory_order_relaxed);
  int row = hud_row.load(std::memory_order_relaxed);
  int scene = current_scene.load(std::memory_order_relaxed);
  // A seek shows where it lands from the moment it is asked for, never the places its
  // fast-forward passes.
  int target_rows = 0;
  const bool seeking = seek_rows(target_rows);
  if (seeking) {
    place_of_rows(target_rows, position, row);
    scene = std::min(position + 1, scene_count.load());
  }
  std::string s;
  if (row_seconds > 0)
    s = minutes((seeking ? target_rows : rows_at(position, std::max(0, row))) * row_seconds) + "/" +
        minutes(natural_end_rows * row_seconds) + "  ";
  s += "SCENE ";
  append_number(s, scene > 0 ? scene : -1);
  s += '/';   // piece by piece: "/" + std::to_string(...) trips a false -Wrestrict in some GCCs
  s += std::to_string(scene_count.load());
  s += "  POS ";
  append_number(s, position);
  s += " ROW ";
  append_number(s, row);
  char fps[32];
  std::snprintf(fps, sizeof fps, "  FPS %.1f  SYNC ", frames_per_second);
  s += fps;
  // The last command other than 0 and how long ago; a song that sends 0 on every row says so
  // (the row before the status row counts: its status may not have come yet).
  const int sync = hud_sync.load(std::memory_order_relaxed);
  const int status_row = rows_at(position, std::max(0, row));
  const bool zeros = zero_sync_run.load(std::memory_order_relaxed) >= EVERY_ROW_RUN &&
                     status_row - zero_sync_row.load(std::memory_order_relaxed) <= 1;
  if (seeking) {
    s += "-";   // the commands the fast-forward passes are not the ones the seek lands after
  } else if (sync > 0) {
    char ago[48];
    std::snprintf(ago, sizeof ago, "%d %.1fs ago", sync, double(play_now_ns() - hud_sync_at.load()) / 1e9);
    s += ago;
    if (zeros) s += ", 0 every row";
  } else {
    s += zeros ? "0 every row" : "-";
  }
  if (viewer_seeking()) s += "  SEEKING";
  if (viewer_paused()) s += "  PAUSED";
  if (viewer_muted() || viewer_volume() < 100 || steady_now_ns() < volume_shown_until.load()) s += "  " + volume_text();
  append_field(s, notice_text());
  return s;
}

std::string data_field() { return hud_data_folder.empty() ? "" : "  DATA " + hud_data_folder; }

}  // namespace

std::string hud_line(double frames_per_second) { return status_fields(frames_per_second) + data_field(); }

std::string hud_text(bool line_on, double frames_per_second, int64_t now_ns) {
  constexpr int64_t OFFSET_SHOWN_NS = 2000000000;
  std::string s = line_on ? status_fields(frames_per_second) : hud_note();
  const int64_t changed = av_offset_changed_at();
  if (changed != 0 && now_ns - changed < OFFSET_SHOWN_NS) append_field(s, "AV OFFSET " + av_offset_text(av_offset_ms()));
  if (line_on) s += data_field();
  return s;
}
