// The capture's progress on standard error: a bar redrawn every 0.2 s on a terminal, otherwise
// a plain line every 5 s. The bar follows the music through the part being made, from the start
// point (or the beginning) to the end point (or the end of the last scene), with the time left.
#pragma once
#include <cstdint>
#include <string>

// How much of the part being made is done, 0..1, from the music status the flow read last (set
// by the command line, which knows the song's rows; null: the player's progress through the song).
extern double (*capture_part_done)();
void progress_start();
// frames: video frames captured so far; final_line: the capture ends (the bar is finished and
// the summary follows); complete: it ends with the demonstration (the bar shows 100 %).
void progress_report(int64_t frames, bool final_line, bool complete = true);
// "0:42 left" from the wall time spent and the part done; "" while too little is done to tell.
std::string time_left(double elapsed_s, double done);
