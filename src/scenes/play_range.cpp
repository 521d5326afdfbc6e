/*
 * Turns the text of a start or end point into a PlayPoint and, at music status reads, acts on the
 * points once the song gets there. Parsing tries the position form first, then a clock time or
 * plain seconds, all in integer arithmetic so that no fraction is rounded. follow_play_start and
 * follow_play_end share one comparison, and the end point is ignored while the fast-forward is
 * active. The steady song's table, once set, lets fast_forward_lands_past tell ahead of time where
 * the fast-forward will land.
 */
#include "scenes/play_range.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "machine/program_end.h"
#include "base/quoted.h"
#include "machine/running_scene.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "machine/vclock.h"
#include "machine/viewer.h"

PlayPoint play_start;
PlayPoint play_end;
void (*end_point_hook)() = nullptr;

namespace {

constexpr int64_t NS_PER_S = 1000000000;

// Six digits at most keep the value within 999999, so the int cannot overflow. A bad character
// leaves a partial value behind ("12x" leaves 12), so value counts only when the result is true.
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
      // Leading zeros count toward the seven digits too.
      if (++digits > 7) return -1;   // at most 9999999 s
      whole = whole * 10 + (c - '0');
    } else if (c >= '0' && c <= '9') {
      if (++fraction_digits > 9) return -1;
      fraction = fraction * 10 + (c - '0');
    } else {
      return -1;
    }
  }
  // "5." and ".5" pass, but an empty text or a lone "." has no digit and is refused.
  if (digits + fraction_digits == 0) return -1;
  // Scales the fraction to nine digits: "0.5" gives 5 with one digit, and eight multiplications
  // make it 500000000.
  for (int i = fraction_digits; i < 9; ++i) fraction *= 10;
  return whole * 1000000000 + fraction;
}

namespace {

// "[[H:]MM:]SS[.FRACTION]" as nanoseconds; -1 if not such a time. The fields after the first
// have two digits and stay under 60, as a player shows them ("1:30", "01:02:03.5").
int64_t parse_clock_ns(const std::string& text) {
  // The text must hold a colon, which the caller has checked. For "01:02:03.5" last is 5 and dot
  // is 8, so the seconds have 8 - 5 - 1 = 2 digits; the head "01:02" adds 3720 s to the 3.5 s.
  const size_t last = text.rfind(':');
  const int64_t seconds = parse_seconds_ns(text.substr(last + 1));
  const size_t dot = text.find('.', last);
  const size_t seconds_digits = (dot == std::string::npos ? text.size() : dot) - last - 1;
  if (seconds < 0 || seconds_digits != 2 || seconds >= 60 * NS_PER_S) return -1;
  const std::string head = text.substr(0, last);
  const size_t colon = head.find(':');
  int hours = 0, minutes = 0;
  if (colon == std::string::npos) {
    // Without an hours field the minutes may pass 59: "90:00" is 5400 s.
    if (!parse_count(head, minutes)) return -1;
  } else {
    // A third colon ends up in the minutes text, which then fails the length or the digit check.
    if (!parse_count(head.substr(0, colon), hours) || head.size() - colon - 1 != 2 ||
        !parse_count(head.substr(colon + 1), minutes) || minutes >= 60)
      return -1;
  }
  // Even 999999 hours come to about 3.6e18 ns, which int64_t still holds.
  return (int64_t(hours) * 3600 + minutes * 60) * NS_PER_S + seconds;
}

// "pPOS" or "pPOSrROW" (either letter in either case): an order position and a row.
bool parse_position(const std::string& text, PlayPoint& point) {
  if (text.size() < 2 || (text[0] != 'p' && text[0] != 'P')) return false;
  const size_t r = text.find_first_of("rR");
  // The number starts at index 1, so its length is r - 1: in "p15r32" r is 3 and two characters
  // are taken. "pr5" and "p15r" fail on an empty count.
  if (!parse_count(text.substr(1, r == std::string::npos ? std::string::npos : r - 1), point.position)) return false;
  point.row = 0;
  return r == std::string::npos || parse_count(text.substr(r + 1), point.row);
}

const char* const SPELLINGS =
    "expected a time (1:30, 1:02:03, 90 or 90.5s) or a music position (p15 or p15r32)";

}  // namespace

// The point is overwritten even on failure, when other fields may hold leftovers; set becomes true
// only on success.
bool parse_play_point(const std::string& text, PlayPoint& point, std::string& error) {
  point = PlayPoint{};
  if (text.size() >= MAX_PLAY_POINT_TEXT) {
    error = std::string(SPELLINGS) + ", got a text of " + std::to_string(text.size()) + " bytes";
    return false;
  }
  if (parse_position(text, point)) {
    point.set = true;
    return true;
  }
  const bool clock = text.find(':') != std::string::npos;
  // The s suffix belongs to plain seconds; "1:30s" keeps it and is refused.
  const bool suffix = !clock && !text.empty() && text.back() == 's';
  point.ns = clock ? parse_clock_ns(text) : parse_seconds_ns(suffix ? text.substr(0, text.size() - 1) : text);
  if (point.ns < 0) {
    error = std::string(SPELLINGS) + ", got " + quoted(text) + old_position_hint(text);
    return false;
  }
  point.is_time = true;
  point.set = true;
  return true;
}

// Asked only once the text has failed as a time, so "15:00" is taken as fifteen minutes, while
// "15:0" gets the hint p15r0.
std::string old_position_hint(const std::string& text) {
  const size_t colon = text.find(':');
  int position = 0, row = 0;
  if (colon == std::string::npos || !parse_count(text.substr(0, colon), position) ||
      !parse_count(text.substr(colon + 1), row))
    return "";
  return "; a colon means minutes and seconds: for position " + std::to_string(position) + " row " +
         std::to_string(row) + " write p" + std::to_string(position) + "r" + std::to_string(row);
}

// Compares with "at or after" because reads may step over the exact row: p15r32 is reached at
// position 16 row 0, but not at position 15 row 31.
bool play_point_reached(const PlayPoint& point, int position, int row, int64_t music_ns) {
  if (!point.set) return false;
  if (point.is_time) return music_ns >= point.ns;
  return position > point.position || (position == point.position && row >= point.row);
}

std::string describe_time(int64_t ns) {
  const int64_t whole = ns / NS_PER_S;
  char text[64];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                  static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
  std::string out = text;
  if (const int64_t fraction = ns % NS_PER_S; fraction != 0) {
    std::snprintf(text, sizeof text, ".%09lld", static_cast<long long>(fraction));
    std::string digits = text;
    // The fraction is not zero here, so a digit other than 0 is always found: ".250000000" is cut
    // to ".25".
    out += digits.substr(0, digits.find_last_not_of('0') + 1);
  }
  return out;
}

std::string describe_play_point(const PlayPoint& point) {
  if (point.is_time) return describe_time(point.ns);
  // Appended piece by piece: "p" + std::to_string(...) trips a false -Wrestrict in some GCCs.
  std::string text = "p";
  text += std::to_string(point.position);
  text += 'r';
  text += std::to_string(point.row);
  return text;
}

PlayPoint scene_start_point(int scene) {
  PlayPoint point;
  if (scene <= 1) return point;
  point.set = true;
  // Numbers above SCENE_COUNT are treated as the last scene, which starts at position 20.
  point.position = (scene > SCENE_COUNT ? SCENE_COUNT : scene) - 1;
  return point;
}

namespace {
std::vector<int64_t> steady_position_ns;   // where each order position starts; empty: not steady
int64_t steady_row_ns = 0;
}  // namespace

void set_steady_song(std::vector<int64_t> position_ns, int64_t row_ns) {
  steady_position_ns = std::move(position_ns);
  steady_row_ns = row_ns;
}

// Answers false whenever the landing cannot be worked out, as with an empty table or a position
// outside it.
bool fast_forward_lands_past(int position) {
  if (!fast_forward_active() || !play_start.set || stage.music_moved || position < 0 ||
      size_t(position) >= steady_position_ns.size())
    return false;
  int64_t start_ns = play_start.ns;
  if (!play_start.is_time) {
    if (play_start.position < 0 || size_t(play_start.position) >= steady_position_ns.size()) return false;
    // With rows of 100 ms, p15r32 lies 3.2 s past the start of position 15 and passes the
    // one-second margin below; p15r5, at 0.5 s, does not.
    start_ns = steady_position_ns[size_t(play_start.position)] + play_start.row * steady_row_ns;
  }
  return start_ns >= steady_position_ns[size_t(position)] + NS_PER_S;
}

void follow_play_start(int position, int row) {
  if (fast_forward_active() && play_point_reached(play_start, position, row, music_time_ns()))
    fast_forward_end(vclock_now());
}

// An end point that lies before the start takes effect at the first read after the fast-forward is
// over, not during it.
void follow_play_end(int position, int row) {
  if (!fast_forward_active() && play_point_reached(play_end, position, row, music_time_ns())) {
    if (end_point_hook) end_point_hook();
    end_program(0);
  }
}
