// What the music player gives the clocks: one record of operations, installed once by the
// player's start-up (player_startup). Empty (all null) before it and in tests without a player.
#pragma once
#include <cstdint>

struct MusicClock {
  // The virtual clock moves from old_t to new_t (quanta): renders the music and raises the sync
  // commands of rows starting in (old t, new t], injecting keys due before each row
  // (vclock_advance calls it first, after the capture's hook). Does nothing while no music
  // plays on the virtual clock.
  void (*advance)(int64_t old_t, int64_t new_t) = nullptr;
  // How far the song has come on the virtual clock, 0..1 (the capture's progress bar); below 0
  // while no music plays on the virtual clock.
  double (*progress)() = nullptr;
  // fast_forward_end in a window run: the player switches to its real-time clock (the
  // platform's retrace clock then goes live, platform.h).
  void (*go_live)() = nullptr;
  // After every yield to the web page's browser: raises the rows that became audible.
  void (*after_yield)() = nullptr;
};

void install_music_clock(const MusicClock& clock);
const MusicClock& music_clock();
