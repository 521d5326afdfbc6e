#pragma once

void init_demo();
// The beginning of every run (the program's start, a jump, a scene test's set-up): each layer's
// record of the run's state made fresh, the buffers an earlier run held released, no scene
// running. Only while no sync command can run; load_run follows.
void begin_run();
// Allocates the fresh records' buffers and loads them from the archive: the pictures, the
// objects' meshes and textures, the reversed palette, the zoom tables.
void load_run();
// How the run ends. Each cleans up (text mode, the music, the objects and buffers); then
// farewell: completes the output files, prints the farewell and returns;
// aborted (Esc, a close request): ends the program with status 255, printing nothing;
// end_point (--end reached): ends the program with status 0, printing nothing.
enum class Shutdown { farewell, aborted, end_point };
void shutdown_demo(Shutdown how);
// play, register the handler, graphics mode, the 21 scenes, shutdown. Fast-forwarded to
// play_start when set; in a window a jump to another scene starts the flow over in place.
void run_demo();
