#include "base/console.h"
#include "machine/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "base/system.h"
#include "machine/flow_sync.h"
#include "machine/trace.h"
#include "machine/viewer.h"

std::atomic<bool> close_requested{false};

namespace {
EndHook hooks[END_STEPS] = {};

// Empties the slot before its hook runs, so a hook that ends the program again is not re-run.
int run_once(EndStep step, int status) {
  const EndHook hook = hooks[step];
  hooks[step] = nullptr;
  return hook ? hook(status & 255) & 255 : status;
}
}  // namespace

void set_end_hook(EndStep step, EndHook hook) { hooks[step] = hook; }

void close_on_interrupt_signals() {
  on_interrupt_requests([] { close_requested.store(true); });
}

void check_close_request() {
  if (!close_requested.load(std::memory_order_relaxed) || !hooks[END_SHUTDOWN]) return;
  run_once(END_SHUTDOWN, 255);
}

int finish_output_files(int status) {
  status = run_once(END_MUSIC_FILE, status & 255);
  return run_once(END_CAPTURE, status);
}

[[noreturn]] void end_program(int status) {
  status &= 255;
  status = run_once(END_HINT, status);
  status = finish_output_files(status);
  fast_forward_cancel();
  bool trace_written = true;
  {
    // Not in the middle of a row's sync commands: the trace keeps each command's lines together.
    std::lock_guard<std::recursive_mutex> unit(sync_unit_mutex());
    trace_line("E %d", status);
    trace_written = trace_close();
  }
  if (!trace_written) {
    console_error("cannot write the trace (disk full?)");
    status = 255;
  }
  if (!dump_frames_close()) status = 255;
  console_end_line();
  if (!console_output_complete()) status = 255;
  if (hooks[END_EXIT]) status = hooks[END_EXIT](status) & 255;
  std::exit(status);
}
