// The program's side of the music player and the synchronisation handler. The music status the
// scenes read (update_music_status, set_music_position) lives with them in scenes/stage.h.
#pragma once
#include <cstdint>

// The console codes of the two keys the handler answers.
inline constexpr int KEY_ESCAPE = 27;
inline constexpr int KEY_ONE = 49;

void start_sound();
void load_music(const char* path);
void play_music();
void stop_music();
void sync_callback(int command);         // trace C cmd, K code

// The demo layer's part of the run's state: the handler's pseudo-random generator (state starts
// at 1, never reseeded within a run).
struct DemoState {
  uint32_t random_state = 1;
};
extern DemoState demo_state;
void demo_state_fresh();   // a default-constructed record (the beginning of a run)

int32_t sync_random();
