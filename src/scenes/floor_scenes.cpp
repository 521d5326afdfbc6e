// Scenes 2 to 5: the first object rises and turns in front of the dissolving title frame, under
// pic_tausta, an added picture that dissolves further each frame, and the floor strip.
#include "machine/vga.h"
#include "effects/filters.h"
#include "effects/palette_fx.h"
#include "render3d/render.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"
#include "scenes/unmade_frame.h"

namespace {

// The scene-state variables of the run (a member of the stage record).
SceneState& scene_state = stage.scene_state;

// The object's angle_x: 100 throughout, or object_tilt, which climbs.
enum class Tilt { upright, climbing };
// The floor strip: drawn whole, or sliding down up to row 27.
enum class Strip { whole, sliding };

struct FloorScene {
  uint8_t* Stage::*picture;  // added over everything, then blurred
  Tilt tilt;
  int32_t angle_step;
  int32_t lowest_centre_y;
  Strip strip;
};

constexpr FloorScene scene_02_frame{&Stage::pic_vastela, Tilt::upright, 3, 150, Strip::whole};
constexpr FloorScene scene_03_frame{&Stage::pic_long_way, Tilt::upright, 6, 150, Strip::whole};
constexpr FloorScene scene_04_frame{&Stage::pic_2nd, Tilt::climbing, 3, 100, Strip::sliding};
constexpr FloorScene scene_05_frame{&Stage::pic_no_entry, Tilt::climbing, 3, 100, Strip::sliding};

// work_frame from the blurred blur_frame, the object's target, pic_tausta, the picture as it was
// before this frame's blur and the strip at the frame's row.
void compose_floor_frame(const FloorScene& scene, const uint8_t* picture, int32_t strip_row) {
  copy_frame(stage.work_frame, stage.blur_frame);
  overlay_frame(stage.work_frame, scene3d.objects[0].render_target);
  overlay_frame(stage.work_frame, stage.pic_tausta);
  add_frame_saturated(stage.work_frame, picture);
  if (scene.strip == Strip::sliding)
    draw_floor_strip_at(stage.work_frame, strip_row);
  else
    draw_floor_strip_full(stage.work_frame);
}

void draw_floor_object() {
  Object3D& object = scene3d.objects[0];
  clear_frame(object.render_target);
  draw_placed_object(object);
}

void make_floor_frame(const UnmadeFrame& frame) {
  draw_floor_object();
  compose_floor_frame(*static_cast<const FloorScene*>(frame.scene), frame.picture, frame.strip_row);
  set_screen(stage.work_frame);
}

// The object's turn, rise and climb after its render.
void move_floor_object(const FloorScene& scene) {
  advance_angle(scene_state.object_angle, scene.angle_step);
  scene_state.object_centre_y -= 2;
  if (scene_state.object_centre_y < scene.lowest_centre_y) scene_state.object_centre_y = scene.lowest_centre_y;
  if (scene.tilt == Tilt::climbing) {
    scene_state.object_tilt += 6;
    if (scene_state.object_tilt > 359) scene_state.object_tilt = 359;
  }
}

// A forgotten frame: only the object's turn and rise and the strip's row move on.
void forget_floor_frame(const FloorScene& scene) {
  move_floor_object(scene);
  if (scene.strip == Strip::sliding) advance_floor_strip(27);
  finish_frame(stage.work_frame);
}

// blur_frame is only ever blurred here, and the picture is blurred after the composition (which
// reads neither the picture's blur nor the strip's move).
void floor_frame(const FloorScene& scene) {
  Object3D& object = scene3d.objects[0];
  uint8_t* picture = stage.*scene.picture;
  const bool unmade = frame_may_stay_unmade();
  if (frame_forgotten(FLOOR_SCENES_END)) return forget_floor_frame(scene);
  blur_cross(stage.blur_frame);
  place_object(object, scene.tilt == Tilt::climbing ? scene_state.object_tilt : 100, 0, scene_state.object_angle, 160,
               scene_state.object_centre_y);
  if (!unmade) draw_floor_object();
  move_floor_object(scene);
  const int32_t strip_row = scene_state.floor_strip_row;
  if (unmade)
    leave_frame_unmade({make_floor_frame, &scene, keep_picture_as_composed(picture), strip_row});
  else
    compose_floor_frame(scene, picture, strip_row);
  blur_cross(picture);
  if (scene.strip == Strip::sliding) advance_floor_strip(27);
  finish_frame(stage.work_frame);
}

// The frames of one scene; the last one's picture is made before the scene ends.
void floor_frames(const FloorScene& scene, bool (*go_on)()) {
  while (go_on()) floor_frame(scene);
  make_unmade_frame();
}

void enter_floor_scene() {
  set_palette(stage.palette_reversed);
  update_music_status();
}

}  // namespace

void scene_02() {
  enter_floor_scene();
  floor_frames(scene_02_frame, [] { return below(stage.music_position, 2); });
}

void scene_03() {
  enter_floor_scene();
  floor_frames(scene_03_frame, [] { return below(stage.music_row, 62); });
  // The fade to white, back to back without retrace waits.
  for (;;) {
    update_music_status();
    if (!below(stage.music_position, 3)) break;
    brighten_palette_step();
  }
}

void scene_04() {
  enter_floor_scene();
  floor_frames(scene_04_frame, [] { return below(stage.music_position, 4); });
}

void scene_05() {
  enter_floor_scene();
  floor_frames(scene_05_frame, [] { return below(stage.music_position, 5); });
}
