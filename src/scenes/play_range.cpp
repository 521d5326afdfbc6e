#include "scenes/play_range.h"

#include <cstdlib>

#include "display/program_end.h"
#include "display/running_scene.h"
#include "display/vclock.h"
#include "display/viewer.h"

PlayPoint play_start;
PlayPoint play_end;
void (*end_point_hook)() = nullptr;

namespace {

bool parse_count(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// Decimal seconds as exact nanoseconds; -1 if not such a number.
int64_t parse_seconds_ns(const std::string& text) {
  int64_t whole = 0, fraction = 0;
  int digits = 0, fraction_digits = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && !point) {
      if (++digits > 7) return -1;   // at most 9999999 s
      whole = whole * 10 + (c - '0');
    } else if (c >= '0' && c <= '9') {
      if (++fraction_digits > 9) return -1;
      fraction = fraction * 10 + (c - '0');
    } else {
      return -1;
    }
  }
  if (digits + fraction_digits == 0) return -1;
  for (int i = fraction_digits; i < 9; ++i) fraction *= 10;
  return whole * 1000000000 + fraction;
}

bool parse_play_point(const std::string& text, PlayPoint& point, std::string& error) {
  point = PlayPoint{};
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    if (!parse_count(text.substr(0, colon), point.position) || !parse_count(text.substr(colon + 1), point.row)) {
      error = "expected POS:ROW (e.g. 15:0) or seconds with an s (e.g. 75.25s), got \"" + text + "\"";
      return false;
    }
  } else {
    if (text.size() < 2 || text.back() != 's' || (point.ns = parse_seconds_ns(text.substr(0, text.size() - 1))) < 0) {
      error = "expected POS:ROW (e.g. 15:0) or seconds with an s (e.g. 75.25s), got \"" + text + "\"";
      return false;
    }
    point.is_time = true;
  }
  point.set = true;
  return true;
}

bool play_point_reached(const PlayPoint& point, int position, int row, int64_t music_ns) {
  if (!point.set) return false;
  if (point.is_time) return music_ns >= point.ns;
  return position > point.position || (position == point.position && row >= point.row);
}

std::string describe_play_point(const PlayPoint& point) {
  if (point.is_time) return std::to_string(double(point.ns) / 1e9) + " s";
  return "position " + std::to_string(point.position) + " row " + std::to_string(point.row);
}

PlayPoint scene_start_point(int scene) {
  PlayPoint point;
  if (scene <= 1) return point;
  point.set = true;
  point.position = (scene > SCENE_COUNT ? SCENE_COUNT : scene) - 1;
  return point;
}

void follow_play_start(int position, int row) {
  if (fast_forward_active() && play_point_reached(play_start, position, row, music_time_ns()))
    fast_forward_end(vclock_now());
}

void follow_play_end(int position, int row) {
  if (!fast_forward_active() && play_point_reached(play_end, position, row, music_time_ns())) {
    if (end_point_hook) end_point_hook();
    end_program(0);
  }
}
