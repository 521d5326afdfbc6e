// The heads-up line: what the flow reports (order position, row, sync commands; the scene from
// current_scene), the song's timeline given at the start, and the viewer's state, as the text
// and marks the window (or the page) draws. Callable from any thread; no SDL here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The song as the heads-up line shows it, given before the run starts by the start-up (which
// knows the scenes): the rows of each order position, the length of a row and where the last
// scene ends.
struct HudSong {
  std::vector<int> rows_per_position;
  double seconds_per_row = 0;
  int end_position = 0, end_row = 0;
};
void hud_set_song(const HudSong& song);
// How many scenes the flow plays (scene n + 1 starts at order position n), set by the flow before
// the first: the last scene a jump can reach. 0 before.
void hud_set_scene_count(int count);
int hud_scene_count();
void hud_set_data_folder(const std::string& folder);   // where the data files are read from; before the run

// What the flow reports: the music status it read, and every synchronisation command (the
// last one other than 0 and when, and whether 0 comes on every row).
void hud_set_status(int position, int row);
// A restart of the flow: the status it starts from (-1 -1: not known before its first read) and
// no sync command yet.
void hud_restart(int position, int row);
void hud_set_sync(int command);

// The heads-up line's text from the values the flow reported and the measured rate.
std::string hud_line(double frames_per_second);
// What the window shows with F1 off: "SEEKING", "PAUSED", or the volume for two seconds after a
// change; empty when none applies.
std::string hud_note();
void hud_show_volume();
// Shown for two seconds, with F1's line or without (a screenshot saved, or why not).
void hud_show_notice(const std::string& text);
// What the window shows at now_ns: the line when F1 has it on (else hud_note), and for two
// seconds after [ or ] the picture offset (alone when nothing else shows). Empty: nothing.
std::string hud_text(bool line_on, double frames_per_second, int64_t now_ns);
// Where the music stands on its timeline (0..1) and the scene boundaries on it.
double hud_elapsed_fraction();
std::vector<double> hud_scene_marks();
// Where the pointer marks the timeline (0..1), -1 none.
void hud_set_pointer(double fraction);
double hud_pointer();
// The timeline's length: the music up to the end of the last scene, at the song's initial pace.
int64_t hud_total_ns();
// Where scene 1..hud_scene_count() starts on it.
int64_t hud_scene_start_ns(int scene);
