// Scenes 6 to 9: the second object tumbles and leaves a trail, because its render target is
// never cleared, only blurred; it recedes to a depth of 1500 and sync command 3 throws it forward.
#include "machine/flow_sync.h"
#include "machine/vga.h"
#include "effects/filters.h"
#include "render3d/render.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"
#include "scenes/unmade_frame.h"

namespace {

// The scene-state variables of the run (a member of the stage record).
SceneState& scene_state = stage.scene_state;

constexpr int32_t FAR_DEPTH = 1500;

// Render over the previous image, turn, recede. A depth the sync handler stores between the
// read and the write wins over the receding step. A forgotten frame does not even place the
// object: no later scene shows it.
void object_step(bool forgotten) {
  Object3D& object = scene3d.objects[1];
  const int32_t angle = scene_state.spin_angle;
  if (!forgotten) render_object(object, angle, angle, angle, 160, 100);
  advance_angle(scene_state.spin_angle, 3);
  int32_t depth = flow_read(object.distance);
  if (depth < FAR_DEPTH) flow_compare_exchange(object.distance, depth, depth + 50);
}

// Scenes 6 and 7: the trail is blurred first, then composed with the strip and pic_minne.
void strip_trail_frame(Smearing minne) {
  uint8_t* trail = scene3d.objects[1].render_target;
  const bool forgotten = frame_forgotten(FIRST_TRAILS_END);
  object_step(forgotten);
  if (forgotten) return forget_strip_frame(stage.blur_frame, 54);
  blur_cross(trail);
  copy_frame(stage.blur_frame, trail);
  redraw_floor_strip(stage.blur_frame, 54);
  add_frame_saturated(stage.blur_frame, stage.pic_minne);
  if (minne == Smearing::on) blur_horizontal(stage.pic_minne);
  finish_frame(stage.blur_frame);
}

// Scenes 8 and 9: the trail is shown as rendered (alone or half with the title card while
// sync_flag_1 is set) and blurred afterwards.
void title_card_trail_frame(Smearing card) {
  uint8_t* trail = scene3d.objects[1].render_target;
  const bool forgotten = frame_forgotten(FIRST_TRAILS_END);
  object_step(forgotten);
  if (forgotten) return finish_frame(stage.blur_frame);
  if (flow_read(stage.sync_flag_1) == 1) {
    average_frames(stage.blur_frame, trail, stage.pic_vasttitl);
    if (card == Smearing::on) blur_horizontal(stage.pic_vasttitl);
  } else {
    copy_frame(stage.blur_frame, trail);
  }
  blur_cross(trail);
  finish_frame(stage.blur_frame);
}

void enter_trail_scene() {
  update_music_status();
  clear_frame(stage.blur_frame);
}

}  // namespace

void scene_06() {
  enter_trail_scene();
  while (below(stage.music_row, 32)) strip_trail_frame(Smearing::off);
  update_music_status();
  while (below(stage.music_position, 6)) strip_trail_frame(Smearing::on);
}

void scene_07() {
  enter_trail_scene();
  while (below(stage.music_position, 7)) strip_trail_frame(Smearing::on);
}

void scene_08() {
  enter_trail_scene();
  while (below(stage.music_position, 8)) title_card_trail_frame(Smearing::off);
}

void scene_09() {
  enter_trail_scene();
  while (below(stage.music_position, 9)) title_card_trail_frame(Smearing::on);
}
