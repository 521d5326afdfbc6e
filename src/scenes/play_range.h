// The part of the music a run plays: --start and --end, each a time of the music or an order
// position and row. The run is fast-forwarded to the start and ends at the end, each at the
// first music status read at or after its point.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PlayPoint {
  bool set = false;
  bool is_time = false;
  int position = 0, row = 0;   // when !is_time
  int64_t ns = 0;              // when is_time: nanoseconds of music
};

// Decimal seconds ("2", "0.5", "12.000125") as exact nanoseconds; -1 if not such a number.
int64_t parse_seconds_ns(const std::string& text);
// A point's text is one word shorter than this (the trace's A line holds it).
inline constexpr size_t MAX_PLAY_POINT_TEXT = 32;
// A time as a player shows it, "M:SS" or "H:MM:SS" with an optional fraction ("1:30",
// "01:02:03.5"), or seconds with or without an s ("90", "90.25s"); or an order position and row,
// "pPOS" or "pPOSrROW" ("p15", "p15r32"). false with a message.
bool parse_play_point(const std::string& text, PlayPoint& point, std::string& error);
// For a text that reads as the old "POS:ROW" ("15:0"): how to write that position now, for the
// message that refuses it; "" otherwise.
std::string old_position_hint(const std::string& text);
// The status read at music time music_ns is at or after the point.
bool play_point_reached(const PlayPoint& point, int position, int row, int64_t music_ns);
// For messages: "p15r0" or "1:15.25".
std::string describe_play_point(const PlayPoint& point);
// Nanoseconds as "M:SS" or "H:MM:SS", with the fraction when there is one ("1:15.25").
std::string describe_time(int64_t ns);

// Where scene 1..21 starts on the timeline: scene 1 at the beginning (unset), scene n > 1
// where scene n - 1 ends, at row 0 of order position n - 1.
PlayPoint scene_start_point(int scene);

extern PlayPoint play_start;   // the fast-forward runs until it (unset: none)
extern PlayPoint play_end;     // the run ends at it (unset: at the natural end)

// Where each of the song's order positions starts and a row's length (nanoseconds), given when
// the song plays its orders in order at its initial pace (song_timeline.h); none otherwise.
void set_steady_song(std::vector<int64_t> position_ns, int64_t row_ns);
// During a fast-forward to play_start: true when it surely lands after the status read that
// first finds this order position, because the song is steady and the start lies a second of
// music or more past the position's first row. Frames of scenes before that read may then stay
// unmade where only that read's display and later scenes would read them (unmade_frame.h).
bool fast_forward_lands_past(int position);

// After each music status read: the start point ends the fast-forward (before the read's
// trace line), the end point the run (after it).
void follow_play_start(int position, int row);
void follow_play_end(int position, int row);
// How the run ends at the end point: the start-up's clean shutdown with status 0, no farewell.
extern void (*end_point_hook)();
