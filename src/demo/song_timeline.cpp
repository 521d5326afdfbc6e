/*
 * Places points of a song on a time line by counting the rows before them and multiplying by one
 * fixed row length. read_song_timeline fills the SongTimeline that the other functions rely on, so
 * it must succeed first. play_point_ns is the shared conversion: the range check, the progress
 * fraction and the fast-forward table all go through it.
 */
#include "demo/song_timeline.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/regular_input.h"
#include "machine/running_scene.h"
#include "scenes/scenes.h"
#include "player/xm_scan.h"

namespace {

// At speed 6 and tempo 125 a row lasts 6 * 2.5 / 125 = 0.12 s, so two positions of 64 rows give
// 128 * 0.12 = 15.36 s, or 15360000000 ns. Rows are summed as whole numbers and rounded once, so
// no error builds up from row to row.
int64_t song_ns(const SongTimeline& song) {
  int64_t rows = 0;
  for (int r : song.rows_per_position) rows += r;
  return std::llround(double(rows) * song.seconds_per_row * 1e9);
}

// The point lies beyond the song: a position or row it does not have, or a later time.
bool past_song(const SongTimeline& song, const PlayPoint& point) {
  const int positions = int(song.rows_per_position.size());
  // The position is tested first because it guards the index into rows_per_position. Rows count
  // from 0, so row 64 of a 64-row position is already outside.
  if (!point.is_time)
    return point.position >= positions || point.row >= song.rows_per_position[point.position];
  return point.ns >= song_ns(song);
}

// a is not later than b: compared as positions and rows when both are, else as times.
bool not_after(const SongTimeline& song, const PlayPoint& a, const PlayPoint& b) {
  // Two positions are compared exactly, without timing; a position and a time can only meet as
  // nanoseconds.
  if (!a.is_time && !b.is_time) return a.position < b.position || (a.position == b.position && a.row <= b.row);
  return play_point_ns(song, a) <= play_point_ns(song, b);
}

std::string past_song_message(const SongTimeline& song, const PlayPoint& point) {
  if (point.is_time) return " is past the end of the song (" + describe_time(song_ns(song)) + ")";
  // Needs at least one position, as size() - 1 would wrap round for an empty list;
  // read_song_timeline returns false for such a song.
  return " is not in the song (positions 0 to " + std::to_string(song.rows_per_position.size() - 1) + ")";
}

}  // namespace

int64_t play_point_ns(const SongTimeline& song, const PlayPoint& point) {
  if (point.is_time) return point.ns;
  int64_t rows = point.row;
  // Adds the full length of each earlier position: position 2 row 16 with 64-row positions is row
  // 144, or 17.28 s at 0.12 s a row. A position beyond the list counts as the song's end plus the
  // row.
  for (int p = 0; p < point.position && p < int(song.rows_per_position.size()); ++p) rows += song.rows_per_position[p];
  return std::llround(double(rows) * song.seconds_per_row * 1e9);
}

void give_fast_forward_the_song(const SongTimeline& song) {
  std::vector<int64_t> position_ns;
  PlayPoint start;
  start.set = true;
  // The point itself is the loop counter, with its row left alone. A song that is not steady fails
  // the condition at once, so an empty list is handed on.
  for (start.position = 0; song.steady && start.position < int(song.rows_per_position.size()); ++start.position)
    position_ns.push_back(play_point_ns(song, start));
  set_steady_song(std::move(position_ns), std::llround(song.seconds_per_row * 1e9));
}

bool read_song_timeline(const char* path, SongTimeline& song) {
  FILE* in = nullptr;
  std::string unused;
  if (!open_regular_input(path, in, unused)) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(in);
  XmScan scan;
  std::string error;
  if (!xm_scan(bytes.data(), bytes.size(), scan, error)) return false;
  // song is first changed here, so a file that cannot be opened or scanned leaves it as it was. An
  // order that names a pattern the scan does not have counts as 64 rows.
  song.rows_per_position.clear();
  for (uint8_t pattern : scan.orders)
    song.rows_per_position.push_back(pattern < scan.patterns.size() ? int(scan.patterns[pattern].size()) : 64);
  // The header's initial speed (ticks a row) and tempo (BPM): a tick lasts 2.5 / BPM s.
  song.seconds_per_row = (scan.speed > 0 ? scan.speed : 6) * 2.5 / (scan.tempo > 0 ? scan.tempo : 125);
  song.steady = scan.steady;
  return !song.rows_per_position.empty();
}

PlayPoint natural_end_point() {
  PlayPoint point;
  point.set = true;
  point.position = LAST_SCENE_END_POSITION;
  point.row = LAST_SCENE_END_ROW;
  return point;
}

double part_done(const SongTimeline& song, const PlayPoint& start, const PlayPoint& end, int position, int row) {
  PlayPoint now;
  now.set = true;
  now.position = position;
  now.row = row;
  const int64_t from = start.set ? play_point_ns(song, start) : 0;
  const int64_t natural = play_point_ns(song, natural_end_point());
  // An end later than the last scene's is cut to it, so progress reaches 1 where the scenes stop.
  const int64_t to = end.set && play_point_ns(song, end) < natural ? play_point_ns(song, end) : natural;
  // Rules out a division by zero and a negative length.
  if (to <= from) return 0;
  const double done = double(play_point_ns(song, now) - from) / double(to - from);
  // Keeps the result within 0..1 when the current row lies outside the range. From 10 s to 50 s, a
  // row at 20 s gives 0.25.
  return done < 0 ? 0 : done > 1 ? 1 : done;
}

bool check_play_range(const SongTimeline& song, const PlayPoint& start, const PlayPoint& end, std::string& error) {
  const PlayPoint natural_end = natural_end_point();
  PlayPoint beginning;   // no --start: position 0 row 0, time 0
  beginning.set = true;
  const PlayPoint& from = start.set ? start : beginning;
  if (start.set && past_song(song, start)) {
    error = "--start " + describe_play_point(start) + past_song_message(song, start);
    return false;
  }
  // Applies only when the song reaches the last scene's end; a shorter song is already limited by
  // the test above. A start exactly at that end is refused too.
  if (start.set && !past_song(song, natural_end) && not_after(song, natural_end, start)) {
    error = "--start " + describe_play_point(start) + " is not before the end of the last scene (" +
            describe_play_point(natural_end) + ")";
    return false;
  }
  if (end.set && past_song(song, end)) {
    error = "--end " + describe_play_point(end) + past_song_message(song, end);
    return false;
  }
  // An end equal to the start fails, so an accepted range is never empty. Without a start, the
  // comparison is with position 0 row 0.
  if (end.set && not_after(song, end, from)) {
    error = "--end " + describe_play_point(end) + " is not after " +
            (start.set ? "--start " + describe_play_point(start) : std::string("the beginning"));
    return false;
  }
  return true;
}
