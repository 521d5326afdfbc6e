// Scenes 2 to 5: the first object rises and turns in front of the dissolving title frame, under
// pic_tausta, an added picture that dissolves further each frame, and the floor strip.
#include "machine/vga.h"
#include "effects/filters.h"
#include "effects/palette_fx.h"
#include "render3d/render.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"

namespace {

// The scene-state variables of the run (a member of the stage record).
SceneState& scene_state = stage.scene_state;

// The object's angle_x: 100 throughout, or object_tilt, which climbs.
enum class Tilt { upright, climbing };
// The floor strip: drawn whole, or sliding down up to row 27.
enum class Strip { whole, sliding };

struct FloorScene {
  uint8_t* picture;          // added over everything, then blurred
  Tilt tilt;
  int32_t angle_step;
  int32_t lowest_centre_y;
  Strip strip;
};

void floor_frame(const FloorScene& scene) {
  Object3D& object = scene3d.objects[0];
  blur_cross(stage.blur_frame);
  clear_frame(object.render_target);
  render_object(object, scene.tilt == Tilt::climbing ? scene_state.object_tilt : 100, 0, scene_state.object_angle, 160,
                scene_state.object_centre_y);
  advance_angle(scene_state.object_angle, scene.angle_step);
  scene_state.object_centre_y -= 2;
  if (scene_state.object_centre_y < scene.lowest_centre_y) scene_state.object_centre_y = scene.lowest_centre_y;
  if (scene.tilt == Tilt::climbing) {
    scene_state.object_tilt += 6;
    if (scene_state.object_tilt > 359) scene_state.object_tilt = 359;
  }
  copy_frame(stage.work_frame, stage.blur_frame);
  overlay_frame(stage.work_frame, object.render_target);
  overlay_frame(stage.work_frame, stage.pic_tausta);
  add_frame_saturated(stage.work_frame, scene.picture);
  blur_cross(scene.picture);
  if (scene.strip == Strip::sliding)
    draw_floor_strip(stage.work_frame, 27);
  else
    draw_floor_strip_full(stage.work_frame);
  finish_frame(stage.work_frame);
}

void enter_floor_scene() {
  set_palette(stage.palette_reversed);
  update_music_status();
}

}  // namespace

void scene_02() {
  enter_floor_scene();
  while (below(stage.music_position, 2)) floor_frame({stage.pic_vastela, Tilt::upright, 3, 150, Strip::whole});
}

void scene_03() {
  enter_floor_scene();
  while (below(stage.music_row, 62)) floor_frame({stage.pic_long_way, Tilt::upright, 6, 150, Strip::whole});
  // The fade to white, back to back without retrace waits.
  for (;;) {
    update_music_status();
    if (!below(stage.music_position, 3)) break;
    brighten_palette_step();
  }
}

void scene_04() {
  enter_floor_scene();
  while (below(stage.music_position, 4)) floor_frame({stage.pic_2nd, Tilt::climbing, 3, 100, Strip::sliding});
}

void scene_05() {
  enter_floor_scene();
  while (below(stage.music_position, 5)) floor_frame({stage.pic_no_entry, Tilt::climbing, 3, 100, Strip::sliding});
}
