// The program's side of the music player and the synchronisation handler.
#pragma once
#include <cstdint>

void start_sound();
void load_music(const char* path);
void play_music();
void stop_music();
void update_music_status();              // trace S pos row
void set_music_position(int position);   // trace J pos
void sync_callback(int command);         // trace C cmd, K code

// The handler's pseudo-random generator (state starts at 1, never reseeded).
int32_t sync_random();
