// What a replay (--replay, player/replay.cpp) sets in place of the music and the window: one
// record of operations, installed once by replay_start. Empty (all null) in every other run.
#pragma once
#include <cstdint>

#include "machine/flow_sync.h"

struct ReplaySeam {
  // Sees every trace line (without its '\n') as it is written, with or without a trace file:
  // compares it with the recorded trace.
  void (*observe)(const char* line) = nullptr;
  // Before each of the flow's events at the seam (FlowEvent): raises the sync commands the trace
  // has before the flow's next line.
  void (*before_event)() = nullptr;
  // Whether the flow's next line is the "R" that starts recorded reads (then taken).
  bool (*reads_recorded)() = nullptr;
  // A replayed read: true with the value when the flow's next line is "R which value count"
  // (the commands the trace has before it raised first).
  bool (*read)(SharedWord which, int count, int32_t& value) = nullptr;
  // Called first by every checkpoint (viewer_checkpoint): asks for the jumps the trace records.
  void (*checkpoint)() = nullptr;
  // Drives the status and the sync commands on the virtual clock instead of the module (at every
  // advance of the clock once the music plays, as the module's music is otherwise).
  void (*clock)(int64_t old_t, int64_t new_t) = nullptr;
  // A fast-forward on the module has ended, inside the status read that ended it.
  void (*live)() = nullptr;
};

void install_replay(const ReplaySeam& replay);
const ReplaySeam& replay_seam();
// Whether a replay is installed.
bool replaying();
