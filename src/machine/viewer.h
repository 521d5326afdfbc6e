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

// --- Seeks (the window, the web page and the replay) ---
// Where a seek restarts the flow and fast-forwards it to: the start of a scene, a time of the
// music (landing where --start of that time lands), or the frame of a retrace (the fast-forward
// ends in the retrace wait that reaches it, so its frame is the next one presented).
enum class SeekKind { scene, time, retrace };
struct SeekTarget {
  SeekKind kind = SeekKind::scene;
  int64_t value = 1;   // scene 1..the scene count, nanoseconds of music, or retrace number from 1
};
// The window or the page asks (a replay at its F lines); the flow answers at its next retrace
// wait or music status read by unwinding to the start-up (FlowRestart). The request stands until
// the restart has begun its fast-forward (viewer_seek_started), so that a further seek counts
// from it; a newer request stands on.
void viewer_request_seek(const SeekTarget& target);
bool viewer_seek_requested();
// The target of the seek asked for last (standing, fast-forwarding or landed); false when none
// was asked for.
bool viewer_last_seek(SeekTarget& target);
// Whether a seek is under way: asked for and not yet landed (the window holds its picture).
bool viewer_seeking();
// Whether the flow may be restarted now (set while the scenes run in a window).
extern std::atomic<bool> flow_restartable;
struct FlowRestart {
  SeekTarget target;
  uint64_t request;   // for viewer_seek_started
};
void viewer_seek_started(uint64_t request);
// The checks every retrace wait and music status read makes first: the replay's jumps
// (replay_seam.h), the close request, the pause and a seek asked for.
void viewer_checkpoint();
// A retrace target's fast-forward: fast_forward_retrace(n) before it begins; the virtual retrace
// wait calls follow_retrace_target with each retrace reached, which ends it at n.
void fast_forward_retrace(int64_t retrace);
void follow_retrace_target(int64_t retrace);
// Whether the fast-forward under way is one to a retrace at or before this one (its frame is
// then presented in the open).
bool fast_forward_ends_by_retrace(int64_t retrace);

// --- Volume ---
// 0..100, the output only (never a WAV or a capture).
void viewer_set_volume(int volume);
int viewer_volume();          // as set, muted or not
void viewer_set_muted(bool muted);
bool viewer_muted();
int viewer_output_volume();   // 0 while muted
