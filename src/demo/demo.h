#pragma once

void init_demo();
// The beginning of every run (the program's start, a jump, a scene test's set-up): each layer's
// record of the run's state made fresh, the buffers an earlier run held released, no scene
// running. Only while no sync command can run; load_run follows.
void begin_run();
// Allocates the fresh records' buffers and loads them from the archive: the pictures, the
// objects' meshes and textures, the reversed palette, the zoom tables.
void load_run();
// abort 1: clean up and end with status 255, printing nothing; 2 (the --end point): clean up
// and end with status 0, printing nothing; otherwise clean up, print the farewell and return.
void shutdown_demo(int abort);
inline constexpr int SHUTDOWN_AT_END_POINT = 2;
// play, register the handler, graphics mode, the 21 scenes, shutdown. Fast-forwarded to
// play_start when set; in a window a jump to another scene starts the flow over in place.
void run_demo();
