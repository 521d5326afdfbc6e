// The music player: the platform component the program drives (libxmp underneath).
// demo/music.cpp is its only caller; the scene tests link a scripted stand-in instead.
#pragma once
#include <cstdint>
#include <string>

struct PlayerOptions {
  int rate = 44100;
  int interpolation = 2;           // 0 nearest, 1 linear, 2 spline
  std::string audio_device;        // empty: the default device
  bool no_sound = false;
  bool setup = false;              // run the interactive set-up
  std::string wav_path;            // headless: write the rendered music here
};
extern PlayerOptions player_options;

using SyncHandler = void (*)(int command, int position, int row);

void player_startup();
bool player_setup_dialog();        // true when completed, false when cancelled
bool player_refresh_sync_available();
void player_init();                // ends the program through player_fatal on failure
void player_describe(std::string& driver, std::string& card, int& port, int& irq, int& dma);
int player_load(const char* path); // 0 on success, else an error code for player_fatal
void player_play();                // playback from position 0, row 0; t = 0 headless
void player_set_sync_handler(SyncHandler handler);
void player_set_position(int position);   // from the next row on
// Headless: moves the virtual clock one quantum first. 0 on success.
int player_status(int& position, int& row);
void player_stop();
void player_free();
void player_close();
// Prints the player's error text for code on standard error and ends the program with 255.
[[noreturn]] void player_fatal(int code);
