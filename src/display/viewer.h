// The viewer's controls as the flow and the clocks see them: pause, the fast-forward to a start
// point, a jump to another scene and the output volume. Set by the window (or the command line),
// read by the flow, the player and the clocks; no SDL here.
#pragma once
#include <atomic>
#include <cstdint>

// --- Pause ---
// The play clock: the steady clock without the time spent paused; frozen while paused. Every
// real-time clock (retrace, rows, audio hand-over) runs on it, so a pause holds them all.
int64_t play_now_ns();
// The steady-clock moment at which the play clock shows ns (while not paused).
int64_t steady_ns_of_play(int64_t play_ns);
void viewer_set_paused(bool paused);
bool viewer_paused();
// Called after every change of the pause (null: none), outside the viewer's lock: the music
// clocks' wake-up.
void set_pause_listener(void (*listener)());
// Blocks the calling thread while paused (returns early on a close request or, in the flow,
// a jump asked for); gives the machine its turn meanwhile when the platform has a yield.
void viewer_wait_while_paused();

// --- Fast-forward ---
// While it runs, the flow is on the virtual clock and writes no trace line, frame dump, capture
// frame or WAV sample; the window holds its picture.
bool fast_forward_active();
void fast_forward_begin();
// Ends it: from now on the outputs are written; origin_t (virtual quanta) is where the captures
// and the WAV start. In a window run the go-live hooks then move the flow to real time.
void fast_forward_end(int64_t origin_t);
// Ends it without going live (the program is ending: its last trace line is written).
void fast_forward_cancel();
// Where the written part of a headless run starts (quanta); 0 without --start.
int64_t output_origin_t();
// In a window run fast_forward_end has the player switch to its real-time clock (music_clock.h),
// then the platform's retrace clock continue from the virtual time reached (platform.h).
// How long the music has played (ns): the virtual clock, or the platform's real-time clock
// (platform.h, music_ns) once live.
int64_t music_time_ns();

// --- Jumps (window and web page) ---
// The scene to restart the flow at (1..SCENE_COUNT), 0 none, and the row of the scene's order
// position to land on (0: the scene's start; the web page's seek by time asks for others). The
// window asks; the flow answers at its next retrace wait or music status read by unwinding to
// the start-up (FlowRestart). The request stands until the restart has begun its fast-forward
// (viewer_scene_request_done), so that a further jump counts from it; a newer request stands on.
void viewer_request_scene(int scene, int row = 0);
int viewer_requested_scene();   // 0 when none
int viewer_requested_row();
void viewer_scene_request_done(int scene, int row);
// Whether the flow may be restarted now (set while the scenes run in a window).
extern std::atomic<bool> flow_restartable;
struct FlowRestart {
  int scene;
  int row;
};
// The checks every retrace wait and music status read makes first: the replay's jumps
// (replay_seam.h), the close request, the pause and a jump asked for.
void viewer_checkpoint();

// --- Volume ---
// 0..100, the output only (never a WAV or a capture).
void viewer_set_volume(int volume);
int viewer_volume();          // as set, muted or not
void viewer_set_muted(bool muted);
bool viewer_muted();
int viewer_output_volume();   // 0 while muted
