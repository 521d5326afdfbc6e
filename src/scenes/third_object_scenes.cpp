// Scenes 13 to 15: the third object goes on spinning and leaving its trail, under pic_greets at
// half its index, pic_sanotaan (scene 13) and pic_ostava. In scenes 14 and 15 the music's
// sync_flag_2 shows pic_varko instead while the frames go on being composed underneath.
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

// What sets one scene's frame apart from the others'.
struct ThirdObjectScene {
  bool smear_greets;          // scene 15: pic_greets widens and fades frame by frame
  bool sanotaan_over;         // scene 13: pic_sanotaan lies over the trail
  bool varko_while_flagged;   // scenes 14, 15: pic_varko is shown while sync_flag_2 is set
};

constexpr ThirdObjectScene scene_13_frame{.smear_greets = false, .sanotaan_over = true, .varko_while_flagged = false};
constexpr ThirdObjectScene scene_14_frame{.smear_greets = false, .sanotaan_over = false, .varko_while_flagged = true};
constexpr ThirdObjectScene scene_15_frame{.smear_greets = true, .sanotaan_over = false, .varko_while_flagged = true};

// The trail in scratch_frame and the composed blur_frame are never cleared: a pixel whose trail
// has faded to 0 keeps what blur_frame had unless a picture or the object covers it.
void third_object_frame(const ThirdObjectScene& scene) {
  uint8_t* target = scene3d.objects[2].render_target;
  const bool forgotten = frame_forgotten(THIRD_OBJECT_END);
  const int32_t angle = scene_state.spin_angle;
  if (!forgotten) {
    clear_frame(target);
    render_object(scene3d.objects[2], angle, angle, angle, 233, 153);
  }
  advance_angle(scene_state.spin_angle, 3);
  if (forgotten) return forget_strip_frame(stage.blur_frame, 108);
  overlay_frame(stage.scratch_frame, target);
  if (scene.smear_greets) blur_horizontal(stage.pic_greets);
  blur_cross(stage.scratch_frame);
  overlay_frame(stage.blur_frame, stage.scratch_frame);
  overlay_frame_half(stage.blur_frame, stage.pic_greets);
  if (scene.sanotaan_over) overlay_frame(stage.blur_frame, stage.pic_sanotaan);
  overlay_frame(stage.blur_frame, stage.pic_ostava);
  overlay_frame(stage.blur_frame, target);
  redraw_floor_strip(stage.blur_frame, 108);
  const bool show_varko = scene.varko_while_flagged && flow_read(stage.sync_flag_2) != 0;
  finish_frame(show_varko ? stage.pic_varko : stage.blur_frame);
}

}  // namespace

void scene_13() {
  update_music_status();
  set_palette(stage.palette_main);
  while (below(stage.music_position, 13)) third_object_frame(scene_13_frame);
}

// pic_sanotaan starts in the trail buffer and dissolves there under the object.
void scene_14() {
  update_music_status();
  copy_frame(stage.scratch_frame, stage.pic_sanotaan);
  while (below(stage.music_position, 14)) third_object_frame(scene_14_frame);
}

void scene_15() {
  update_music_status();
  while (below(stage.music_position, 15)) third_object_frame(scene_15_frame);
}
