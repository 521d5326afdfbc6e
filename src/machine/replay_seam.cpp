/*
 * Holds a copy of the replay's record; a non-null clock operation is what counts as replaying.
 */
#include "machine/replay_seam.h"

namespace {
constinit ReplaySeam installed;
}  // namespace

void install_replay(const ReplaySeam& replay) { installed = replay; }

const ReplaySeam& replay_seam() { return installed; }

bool replaying() { return installed.clock != nullptr; }
