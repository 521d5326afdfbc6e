// The song's timeline as the command line needs it before the run: the rows of every order
// position and the length of a row, to check --start and --end and to show time in the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "scenes/play_range.h"

struct SongTimeline {
  std::vector<int> rows_per_position;   // in order-list order
  double seconds_per_row = 0;           // from the module's initial speed and tempo
  bool steady = false;                  // it keeps that pace and plays its orders in order
};

// false when the module cannot be read or is not an XM (the run reports that itself later).
bool read_song_timeline(const char* path, SongTimeline& song);
// Nanoseconds of music before the point, at the song's initial pace.
int64_t play_point_ns(const SongTimeline& song, const PlayPoint& point);
// A steady song's timeline for the fast-forward (set_steady_song in play_range.h); none for any
// other song.
void give_fast_forward_the_song(const SongTimeline& song);
// A start past the song's last row or not before the natural end, an end past the song's last
// row, or an end at or before the start (the beginning without one): false with a message.
bool check_play_range(const SongTimeline& song, const PlayPoint& start, const PlayPoint& end, std::string& error);
// Where the last scene ends: position 20 row 62.
PlayPoint natural_end_point();
// How much of the part from start to end (or to the end of the last scene, whichever comes
// first) lies before the music status position, row: 0..1, at the song's initial pace.
double part_done(const SongTimeline& song, const PlayPoint& start, const PlayPoint& end, int position, int row);
