// Start-up, the fixed scene sequence and shutdown.
#include "demo/demo.h"

#include <cstring>

#include "data/archive.h"
#include "demo/music.h"
#include "demo/objects_setup.h"
#include "display/console.h"
#include "display/program_end.h"
#include "display/running_scene.h"
#include "display/vga.h"
#include "effects/zoom.h"
#include "player/player.h"
#include "render3d/object3d.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"

namespace {

void (*const scene_sequence[])() = {
    scene_01, scene_02, scene_03, scene_04, scene_05, scene_06, scene_07,
    scene_08, scene_09, scene_10, scene_11, scene_12, scene_13, scene_14,
    scene_15, scene_16, scene_17, scene_18, scene_19, scene_20, scene_21,
};

void sync_handler(int command, int, int) { sync_callback(command); }

// Closing the window and Esc in a scene both end the run through the clean shutdown.
void abort_demo() { shutdown_demo(1); }

}  // namespace

void init_demo() {
  start_sound();
  console_print("\ntalo, jossa on seitsem\x84n kerrosta.");
  load_music("vastsong.xm");
  read_archive_header();
  allocate_buffers();
  init_objects();
  init_zoom_tables();
  load_pictures();
  for (int i = 0; i < 256; ++i) std::memcpy(palette_reversed + 3 * i, palette_main + 3 * (255 - i), 3);
}

void shutdown_demo(int abort) {
  set_text_mode();
  stop_music();
  free_objects();
  free_buffers();
  if (abort == 1) end_program(255);
  // The files and the capture's report are complete before the farewell, the last line.
  if (finish_output_files(0) != 0) end_program(255);
  console_print("\nVaRKO sy\x94 teij\x84t!\n");
}

void run_demo() {
  init_demo();
  play_music();
  player_set_sync_handler(sync_handler);
  set_graphics_mode();
  set_end_hook(END_SHUTDOWN, [](int status) { shutdown_demo(1); return status; });
  abort_hook = abort_demo;
  for (int i = 0; i < 21; ++i) {
    current_scene.store(i + 1, std::memory_order_relaxed);
    scene_sequence[i]();
  }
  current_scene.store(0, std::memory_order_relaxed);
  set_end_hook(END_SHUTDOWN, nullptr);
  abort_hook = nullptr;
  shutdown_demo(0);
}
