// The program's end: one ordered list of end hooks, and the close request (window closed,
// Ctrl+C) that the flow notices at its next retrace wait or music status read.
#pragma once
#include <atomic>

// The steps of the end, in the order they run. Each step has one hook slot; a hook gets the
// status so far and returns the status to go on with.
enum EndStep {
  // A close request: the start-up's clean shutdown, run by check_close_request; it ends the
  // program itself (with status 255) through end_program.
  END_SHUTDOWN,
  // end_program's first steps, each run once (the slot is emptied before its hook runs):
  END_HINT,         // a failure at start-up adds its hint on standard error (where the data was looked for)
  END_MUSIC_FILE,   // the player completes or discards its WAV file
  END_CAPTURE,      // the capture sinks complete or discard their files (they mux the WAV)
  // Then the trace gets E, the trace and the frame dump are closed and the output flushed.
  // Last, on every end: the window backend or a test takes the end over; a hook that returns
  // hands its status to std::exit.
  END_EXIT,
  END_STEPS
};
using EndHook = int (*)(int status);

// Fills (or, with nullptr, empties) a step's slot.
void set_end_hook(EndStep step, EndHook hook);

// Runs the END_MUSIC_FILE and END_CAPTURE steps now (each once), so that a natural end can
// complete its files and their report before the farewell; returns the status to go on with.
int finish_output_files(int status);

// Ends the program with this status (0 or 255; a failing step may turn 0 into 255).
[[noreturn]] void end_program(int status);

extern std::atomic<bool> close_requested;
// Runs the END_SHUTDOWN hook (once) when a close was requested.
void check_close_request();
// Ctrl+C (SIGINT), SIGTERM and SIGHUP request a close from then on; SIGPIPE is ignored, so that
// a write to a closed pipe fails (and is reported) rather than ending the program unannounced.
void close_on_interrupt_signals();
