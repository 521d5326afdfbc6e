// The program's side of the music player and the synchronisation handler.
#include "demo/music.h"

#include "demo/settings.h"
#include "demo/song_timeline.h"
#include <cstdio>
#include <string>

#include "base/console.h"
#include "machine/flow_sync.h"
#include "machine/keyboard.h"
#include "machine/program_end.h"
#include "machine/replay_seam.h"
#include "machine/running_scene.h"
#include "scenes/scenes.h"
#include "machine/trace.h"
#include "machine/vclock.h"
#include "machine/viewer.h"
#include "machine/vga.h"
#include "player/player.h"
#include "render3d/object3d.h"
#include "scenes/stage.h"
#include "machine/hud.h"

// Constant-initialised: the program starts with a fresh record, before any code runs.
constinit DemoState demo_state;

void demo_state_fresh() { demo_state = DemoState{}; }

int32_t sync_random() {
  uint32_t& state = demo_state.random_state;
  state = state * 1103515245u + 12345u;
  return int32_t((state >> 16) % 32768);
}

void start_sound() {
  // The last scene ends at this row: a song that ends or loops before it ends the run.
  player_options.finish_position = LAST_SCENE_END_POSITION;
  player_options.finish_row = LAST_SCENE_END_ROW;
  player_startup();
  if (player_setup_dialog()) offer_to_save_settings();
  if (!player_refresh_sync_available()) {
    console_print(" Unable to synchronize to display refresh! \n");
    read_key();
  }
  player_init();
  std::string driver, card;
  int port = 0, irq = 0, dma = 0;
  player_describe(driver, card, port, irq, dma);
  char line[512];
  std::snprintf(line, sizeof line, "Using %s\n%s, using port %X, IRQ %i and DMA %i\n", driver.c_str(), card.c_str(),
                unsigned(port), irq, dma);
  console_print(line);
}

void load_music(const char* path) {
  const int error = player_load(path);
  if (error != 0) player_fatal(error);
}

void play_music() { player_play(); }

void stop_music() {
  // A replay raises the trace's commands that came before the program's next line while the
  // handler is still there: in the window run they were raised before the player stopped.
  if (replaying()) FlowEvent last_commands;
  player_stop();
  player_free();
  player_close();
}

void sync_callback(int command) {
  trace_line("C %d", command);
  hud_set_sync(command);
  switch (command) {
    case 1: set_palette(stage.palette_main); break;
    case 2: set_palette(stage.palette_reversed); break;
    case 3: scene3d.objects[1].distance.store(300 + sync_random() % 600, std::memory_order_relaxed); break;
    case 4: stage.sync_flag_1.store(1, std::memory_order_relaxed); break;
    case 5: stage.sync_flag_1.store(0, std::memory_order_relaxed); break;
    case 6: stage.sync_flag_2.store(1, std::memory_order_relaxed); break;
    case 7: stage.sync_flag_2.store(0, std::memory_order_relaxed); break;
    default: break;
  }
  // A window's fast-forward (a jump) leaves the keys waiting until it has landed: it writes no
  // trace lines, so a key read there could not be replayed.
  if (fast_forward_active() && !headless) return;
  if (!key_pressed()) return;
  const int code = read_key();
  trace_line("K %d", code);
  if (code == KEY_ESCAPE) stage.quit_request.store(QUIT_ESCAPE, std::memory_order_relaxed);
  else if (code == KEY_ONE) stage.quit_request.store(QUIT_JUMP, std::memory_order_relaxed);
}
