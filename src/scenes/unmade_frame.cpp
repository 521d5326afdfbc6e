/*
 * Keeps at most one skipped frame's description in the stage record, to be drawn later through its
 * make pointer.
 */
#include "scenes/unmade_frame.h"

#include <cstring>

#include "machine/vga.h"
#include "machine/viewer.h"
#include "scenes/play_range.h"
#include "scenes/stage.h"

namespace {
// The copy keep_picture_as_composed makes: only one frame is ever owed.
uint8_t kept_picture[FRAME_BYTES];
}  // namespace

bool frame_forgotten(int group_end) { return fast_forward_lands_past(group_end); }

bool frame_may_stay_unmade() {
  stage.unmade_frame = UnmadeFrame{};
  return fast_forward_active() && !fast_forward_ends_by_retrace(next_virtual_retrace());
}

const uint8_t* keep_picture_as_composed(const uint8_t* picture) {
  // The buffer is shared, so each call replaces the picture behind pointers returned earlier.
  std::memcpy(kept_picture, picture, FRAME_BYTES);
  return kept_picture;
}

void leave_frame_unmade(const UnmadeFrame& frame) { stage.unmade_frame = frame; }

void make_unmade_frame() {
  const UnmadeFrame frame = stage.unmade_frame;
  // Cleared before make runs, so the debt is settled once; make works from the local copy.
  stage.unmade_frame = UnmadeFrame{};
  if (frame.make) frame.make(frame);
}
