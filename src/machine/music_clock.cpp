/*
 * Keeps its own copy of the installed record, constant-initialised so that an earlier read finds
 * null operations.
 */
#include "machine/music_clock.h"

namespace {
constinit MusicClock installed;
}  // namespace

void install_music_clock(const MusicClock& clock) { installed = clock; }

const MusicClock& music_clock() { return installed; }
