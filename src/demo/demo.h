#pragma once

void init_demo();
// abort 1: clean up and end with status 255, printing nothing; 2 (the --end point): clean up
// and end with status 0, printing nothing; otherwise clean up, print the farewell and return.
void shutdown_demo(int abort);
inline constexpr int SHUTDOWN_AT_END_POINT = 2;
// play, register the handler, graphics mode, the 21 scenes, shutdown. Fast-forwarded to
// play_start when set; in a window a jump to another scene starts the flow over in place.
void run_demo();
