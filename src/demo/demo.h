#pragma once

void init_demo();
// abort 1: clean up and end with status 255, printing nothing; otherwise clean up, print the
// farewell and return.
void shutdown_demo(int abort);
void run_demo();   // play, register the handler, graphics mode, the 21 scenes, shutdown
