// Scene 1, the title: a bouncing zoom of pic_f1 blended over a dive through three pictures,
// then frame feedback with the glowing title, then a fade to white. The key "1" during the
// first phase jumps the music ahead and plays scene 16 from here.
#include "machine/flow_sync.h"
#include "machine/vga.h"
#include "effects/filters.h"
#include "effects/palette_fx.h"
#include "effects/saturate.h"
#include "effects/zoom.h"
#include "machine/running_scene.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"

namespace {

// The scene-state variables of the run (a member of the stage record).
SceneState& scene_state = stage.scene_state;

constexpr int TITLE_TOP = 62;   // frame row of title row 0

// The bounce: a spring without damping around a window height of 120.
struct Bounce {
  double speed = 1.0;
  bool falling = false;

  void speed_up() {
    speed += 0.5;
    falling = false;
  }
  void slow_down() {
    speed -= 0.5;
    falling = true;
  }
};

struct Dive {
  double height = 200.0;
  double width = 320.0;
  double speed = 1.0;
  int stage = 0;
};

// Steps 1 and 2 of both phases: limit the window, zoom pic_f1 into scratch_frame.
void zoom_title_window() {
  if (scene_state.title_zoom_height >= 200.0) scene_state.title_zoom_height = 200.0;
  if (scene_state.title_zoom_width >= 320.0) scene_state.title_zoom_width = 320.0;
  zoom_picture(stage.pic_f1, stage.scratch_frame, static_cast<int32_t>(scene_state.title_zoom_width),
               static_cast<int32_t>(scene_state.title_zoom_height));
}

void shrink_title_window(double speed) {
  scene_state.title_zoom_height = scene_state.title_zoom_height - speed;
  scene_state.title_zoom_width = scene_state.title_zoom_width - speed * 8.0 / 5.0;
}

// The dive picture of this frame into blur_frame, after a restart when the window got too small.
void draw_dive(Dive& dive) {
  if (dive.height <= 100.0 || dive.width <= 160.0) {
    dive.height = 200.0;
    dive.width = 320.0;
    ++dive.stage;
  }
  const int32_t width = static_cast<int32_t>(dive.width);
  const int32_t height = static_cast<int32_t>(dive.height);
  if (dive.stage == 0)
    zoom_picture(stage.pic_zoom_3, stage.blur_frame, width, height);
  else if (dive.stage == 1)
    zoom_picture(stage.pic_zoom_2, stage.blur_frame, width, height);
  else
    copy_frame(stage.blur_frame, stage.pic_zoom_1);
}

void advance_dive(Dive& dive) {
  dive.speed += 0.3;
  dive.height = dive.height - dive.speed;
  dive.width = dive.width - dive.speed * 8.0 / 5.0;
}

// One title row added onto one blur_frame row, saturating at 255.
void add_title_row(int title_row, int frame_row) {
  add_saturated(stage.blur_frame + 320 * frame_row, stage.pic_title + 320 * title_row, 320);
}

}  // namespace

void scene_01() {
  scene_state.title_zoom_width = 240.0;
  scene_state.title_zoom_height = 150.0;
  Bounce bounce;
  Dive dive;
  clear_frame(stage.scratch_frame);
  set_palette(stage.palette_main);
  update_music_status();

  // Phase 1: the bouncing picture over the dive.
  while (below(stage.music_row, 32)) {
    zoom_title_window();
    if (scene_state.title_zoom_height >= 120.0 || scene_state.title_zoom_width >= 320.0)
      bounce.speed_up();
    else
      bounce.slow_down();
    shrink_title_window(bounce.speed);
    draw_dive(dive);
    average_frames(stage.blur_frame, stage.scratch_frame, stage.blur_frame);
    advance_dive(dive);
    blur_cross(stage.blur_frame);
    blur_horizontal(stage.blur_frame);
    finish_frame(stage.blur_frame);
    // The key "1": jump ahead and play scene 16 here, then carry on with this phase.
    int32_t jump = QUIT_JUMP;
    if (flow_compare_exchange(stage.quit_request, jump, QUIT_NONE)) {
      set_music_position(15);
      current_scene.store(16, std::memory_order_relaxed);   // what is on screen now
      scene_16();
      current_scene.store(1, std::memory_order_relaxed);
    }
  }
  update_music_status();

  // Phase 2: frame feedback, the title burnt in with its glow.
  while (below(stage.music_row, 62)) {
    zoom_title_window();
    if (scene_state.title_zoom_height > 120.0)
      bounce.speed_up();
    else if (scene_state.title_zoom_height < 120.0)
      bounce.slow_down();
    else if (bounce.falling)
      bounce.slow_down();
    else
      bounce.speed_up();
    shrink_title_window(bounce.speed);
    average_frames(stage.blur_frame, stage.blur_frame, stage.scratch_frame);
    blur_cross(stage.blur_frame);
    blur_horizontal(stage.blur_frame);
    add_title_row(0, TITLE_TOP);
    glow_title(stage.pic_title, stage.blur_frame);
    add_title_row(80, TITLE_TOP + 80);
    finish_frame(stage.blur_frame);
  }

  // Phase 3: the last frame fades to white, one step per retrace.
  for (;;) {
    update_music_status();
    if (!below(stage.music_position, 1)) break;
    wait_vertical_retrace();
    brighten_palette_step();
  }
}
