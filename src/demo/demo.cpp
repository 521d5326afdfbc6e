// Start-up, the fixed scene sequence and shutdown.
#include "demo/demo.h"

#include <cstring>
#include <iterator>

#include "data/archive.h"
#include "demo/music.h"
#include "demo/objects_setup.h"
#include "base/console.h"
#include "machine/flow_sync.h"
#include "machine/keyboard.h"
#include "machine/platform.h"
#include "machine/program_end.h"
#include "machine/replay_seam.h"
#include "machine/trace.h"
#include "machine/running_scene.h"
#include "machine/vclock.h"
#include "machine/vga.h"
#include "machine/viewer.h"
#include "machine/hud.h"
#include "effects/zoom.h"
#include "player/player.h"
#include "render3d/object3d.h"
#include "scenes/play_range.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"

namespace {

void (*const scene_sequence[])() = {
    scene_01, scene_02, scene_03, scene_04, scene_05, scene_06, scene_07,
    scene_08, scene_09, scene_10, scene_11, scene_12, scene_13, scene_14,
    scene_15, scene_16, scene_17, scene_18, scene_19, scene_20, scene_21,
};
static_assert(std::size(scene_sequence) == SCENE_COUNT);

void sync_handler(int command, int, int) { sync_callback(command); }

// Closing the window and Esc in a scene both end the run through the clean shutdown.
void abort_demo() { shutdown_demo(Shutdown::aborted); }

void reverse_palette() {
  for (int i = 0; i < 256; ++i) std::memcpy(stage.palette_reversed + 3 * i, stage.palette_main + 3 * (255 - i), 3);
}

// Play, the handler, graphics mode and the 21 scenes; a jump asked for in the window unwinds
// from here (FlowRestart).
void play_scenes() {
  play_music();
  player_set_sync_handler(sync_handler);
  set_graphics_mode();
  set_end_hook(END_SHUTDOWN, [](int status) {
    shutdown_demo(Shutdown::aborted);
    return status;
  });
  abort_hook = abort_demo;
  end_point_hook = [] { shutdown_demo(Shutdown::end_point); };
  // A replay follows the jumps its trace records.
  flow_restartable.store(!headless || replaying());
  hud_set_scene_count(SCENE_COUNT);
  for (int i = 0; i < SCENE_COUNT; ++i) {
    current_scene.store(i + 1, std::memory_order_relaxed);
    scene_sequence[i]();
  }
  flow_restartable.store(false);
}

// The flow starts over as the program does: the music from its beginning (the module and the
// output device stay), the run's records fresh and loaded again, the keys and the virtual clock
// of the run before gone; then it is fast-forwarded to the seek's target.
void restart_demo(const FlowRestart& restart) {
  flow_restartable.store(false);
  player_stop();
  begin_run();
  keyboard_clear();
  vclock_rewind();
  load_run();
  const SeekTarget& target = restart.target;
  play_start = PlayPoint{};
  if (target.kind == SeekKind::scene) play_start = scene_start_point(int(target.value));
  if (target.kind == SeekKind::time) {
    play_start.set = play_start.is_time = true;
    play_start.ns = target.value;
  }
  // The heads-up line shows the target's place at once, before the flow reaches it.
  hud_restart(play_start.is_time ? -1 : play_start.position, play_start.is_time ? -1 : play_start.row);
  {
    // Where the run starts over and the point it fast-forwards to: a scene with its position and
    // row (0 0: none), a time of the music (ns) or a retrace. Written before the fast-forward,
    // which writes no lines; a seek made during another's fast-forward is written too.
    fast_forward_cancel();
    FlowEvent event;
    if (target.kind == SeekKind::scene)
      trace_line("F %d %d %d", int(target.value), play_start.position, play_start.row);
    else
      trace_line("F %c %lld", target.kind == SeekKind::time ? 't' : 'r', static_cast<long long>(target.value));
  }
  if (target.kind == SeekKind::retrace) fast_forward_retrace(target.value);
  if (play_start.set || target.kind == SeekKind::retrace) fast_forward_begin();
  else fast_forward_cancel();
  viewer_seek_started(restart.request);
}

}  // namespace

void init_demo() {
  // The words the sync commands write and the flow reads.
  shared_word_register(WORD_DISTANCE, &scene3d.objects[1].distance);
  shared_word_register(WORD_FLAG_1, &stage.sync_flag_1);
  shared_word_register(WORD_FLAG_2, &stage.sync_flag_2);
  shared_word_register(WORD_QUIT, &stage.quit_request);
  start_sound();
  console_print("\ntalo, jossa on seitsem\x84n kerrosta.");
  load_music("vastsong.xm");
  read_archive_header();
  begin_run();
  load_run();
}

void begin_run() {
  scene3d_fresh();
  stage_fresh();
  vga_fresh();
  demo_state_fresh();
  current_scene.store(0, std::memory_order_relaxed);
}

// Between the steps the web page gives the browser its turn, so that no step of the start or of
// a jump holds its main thread long (the window and headless have no yield).
namespace {
void give_turn() {
  if (platform().yield) platform().yield(0);
}
}  // namespace

void load_run() {
  allocate_buffers();
  init_objects();
  give_turn();
  init_zoom_tables();
  give_turn();
  load_pictures();
  reverse_palette();
  give_turn();
}

void shutdown_demo(Shutdown how) {
  set_text_mode();
  stop_music();
  free_objects();
  free_buffers();
  if (how == Shutdown::aborted) end_program(255);
  if (how == Shutdown::end_point) end_program(0);
  // The files and the capture's report are complete before the farewell, the last line.
  if (finish_output_files(0) != 0) end_program(255);
  console_print("\nVaRKO sy\x94 teij\x84t!\n");
}

void run_demo() {
  if (play_start.set) fast_forward_begin();
  init_demo();
  for (;;) {
    try {
      play_scenes();
      break;
    } catch (const FlowRestart& restart) {
      restart_demo(restart);
    }
  }
  current_scene.store(0, std::memory_order_relaxed);
  end_point_hook = nullptr;
  set_end_hook(END_SHUTDOWN, nullptr);
  abort_hook = nullptr;
  shutdown_demo(Shutdown::farewell);
}
