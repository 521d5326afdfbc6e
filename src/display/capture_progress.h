// The capture's progress on standard error: a bar redrawn every 0.2 s on a terminal, otherwise
// a plain line every 5 s. The bar follows the music's progress through the song.
#pragma once
#include <cstdint>

void progress_start();
// frames: video frames captured so far; final_line: the capture ends (the bar is finished and
// the summary follows); complete: it ends with the demonstration (the bar shows 100 %).
void progress_report(int64_t frames, bool final_line, bool complete = true);
