// Scenes 16 to 21: the fourth object flies in from far away and spins at the centre of the
// screen between pictures, first in the screen plane, then tilted, then tumbling. Scene 21 no
// longer clears its frame, so pic_one_step burns in, and ends by holding pic_varko on the display.
#include <algorithm>

#include "machine/running_scene.h"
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

constexpr int32_t NEAREST_DISTANCE = 3000;
constexpr int32_t FULL_TILT = 90;

// How the object turns: in the screen plane (0, 0, spin), tilted (tilt, 0, spin), or also
// about a second axis (tilt, spin, spin).
enum class Turn { flat, tilted, tumbling };

// Which picture is blurred in place, and whether before or after the composition.
enum class Smear { none, sixth_after, one_step_after, one_step_before };

// What sets one scene's frame apart from the others'.
struct ClosingScene {
  Turn turn;
  bool raise_tilt;
  Smear smear;
  uint8_t* Stage::*picture;   // the picture over or under the object: pic_6th or pic_one_step
  void (*compose)(const uint8_t* target, const uint8_t* picture);
  int32_t strip_limit;
  bool clear_after_present;   // scene 21 alone keeps its frame
};

// The compositions onto blur_frame, the object's render target as `target`, the scene's
// picture as `picture`.
// Scene 16: pic_6th covers the object.
void object_under_6th(const uint8_t* target, const uint8_t* sixth) {
  overlay_frame(stage.blur_frame, stage.pic_4acidr);
  overlay_frame(stage.blur_frame, stage.pic_ostava2);
  overlay_frame(stage.blur_frame, target);
  overlay_frame(stage.blur_frame, sixth);
}

// Scene 17: the object covers pic_6th.
void object_over_6th(const uint8_t* target, const uint8_t* sixth) {
  overlay_frame(stage.blur_frame, stage.pic_4acidr);
  overlay_frame(stage.blur_frame, stage.pic_ostava2);
  overlay_frame(stage.blur_frame, sixth);
  overlay_frame(stage.blur_frame, target);
}

// Scene 18: pic_one_step covers the object.
void object_under_one_step(const uint8_t* target, const uint8_t* one_step) {
  overlay_frame(stage.blur_frame, stage.pic_4acidr);
  overlay_frame(stage.blur_frame, stage.pic_ostava2);
  overlay_frame(stage.blur_frame, target);
  overlay_frame(stage.blur_frame, one_step);
}

// Scenes 19 to 21: pic_one_step is added onto the object with saturation.
void one_step_added(const uint8_t* target, const uint8_t* one_step) {
  overlay_frame(stage.blur_frame, stage.pic_ostava2);
  overlay_frame(stage.blur_frame, target);
  add_frame_saturated(stage.blur_frame, one_step);
}

constexpr ClosingScene scene_16_frame{.turn = Turn::flat, .raise_tilt = false, .smear = Smear::none,
                                     .picture = &Stage::pic_6th,
                                     .compose = object_under_6th, .strip_limit = 135, .clear_after_present = true};
constexpr ClosingScene scene_17_frame{.turn = Turn::flat, .raise_tilt = false, .smear = Smear::sixth_after,
                                     .picture = &Stage::pic_6th,
                                     .compose = object_over_6th, .strip_limit = 135, .clear_after_present = true};
constexpr ClosingScene scene_18_frame{.turn = Turn::tilted, .raise_tilt = true, .smear = Smear::none,
                                     .picture = &Stage::pic_one_step,
                                     .compose = object_under_one_step, .strip_limit = 135, .clear_after_present = true};
constexpr ClosingScene scene_19_frame{.turn = Turn::tilted, .raise_tilt = false, .smear = Smear::one_step_after,
                                     .picture = &Stage::pic_one_step,
                                     .compose = one_step_added, .strip_limit = 135, .clear_after_present = true};
constexpr ClosingScene scene_20_frame{.turn = Turn::tumbling, .raise_tilt = true, .smear = Smear::one_step_before,
                                     .picture = &Stage::pic_one_step,
                                     .compose = one_step_added, .strip_limit = 162, .clear_after_present = true};
constexpr ClosingScene scene_21_frame{.turn = Turn::tumbling, .raise_tilt = true, .smear = Smear::one_step_before,
                                     .picture = &Stage::pic_one_step,
                                     .compose = one_step_added, .strip_limit = 162, .clear_after_present = false};

// Only the scenes write this object's distance.
void approach() {
  std::atomic<int32_t>& distance = scene3d.objects[3].distance;
  const int32_t now = distance.load(std::memory_order_relaxed);
  if (now > NEAREST_DISTANCE) distance.store(now - 100, std::memory_order_relaxed);
}

void draw_closing_object() {
  Object3D& object = scene3d.objects[3];
  clear_frame(object.render_target);
  draw_placed_object(object);
}

// blur_frame from the object's target, the pictures and the strip at the frame's row.
void compose_closing_frame(const ClosingScene& scene, const uint8_t* picture, int32_t strip_row) {
  scene.compose(scene3d.objects[3].render_target, picture);
  copy_strip_column(stage.blur_frame);
  draw_floor_strip_at(stage.blur_frame, strip_row);
}

// Only for a frame that follows one that cleared blur_frame after its present.
void make_closing_frame(const UnmadeFrame& frame) {
  draw_closing_object();
  compose_closing_frame(*static_cast<const ClosingScene*>(frame.scene), frame.picture, frame.strip_row);
  set_screen(stage.blur_frame);
  clear_frame(stage.blur_frame);
}

// The render comes first, so a frame shows the angles and the distance from before its changes.
// The composition reads the picture before the blurs that come after it and neither reads the
// strip's move, so it may come after them all when it is owed. A frame may stay unmade only
// after one of its scene that cleared blur_frame: its owed composition starts from a clear one.
void closing_frame(const ClosingScene& scene, bool after_a_clear) {
  const bool unmade = frame_may_stay_unmade() && after_a_clear;
  const int32_t angle_x = scene.turn == Turn::flat ? 0 : scene_state.tilt_angle;
  const int32_t angle_y = scene.turn == Turn::tumbling ? scene_state.spin_angle : 0;
  place_object(scene3d.objects[3], angle_x, angle_y, scene_state.spin_angle, 160, 100);
  if (!unmade) draw_closing_object();
  advance_angle(scene_state.spin_angle, 9);
  if (scene.raise_tilt) scene_state.tilt_angle = std::min(scene_state.tilt_angle + 3, FULL_TILT);
  approach();
  if (scene.smear == Smear::one_step_before) blur_vertical(stage.pic_one_step);
  uint8_t* picture = stage.*scene.picture;
  const int32_t strip_row = scene_state.floor_strip_row;
  if (!unmade) {
    compose_closing_frame(scene, picture, strip_row);
  } else {
    const bool blurred_after = scene.smear == Smear::sixth_after || scene.smear == Smear::one_step_after;
    leave_frame_unmade({make_closing_frame, &scene, blurred_after ? keep_picture_as_composed(picture) : picture,
                        strip_row});
  }
  if (scene.smear == Smear::sixth_after) blur_cross(stage.pic_6th);
  if (scene.smear == Smear::one_step_after) blur_vertical(stage.pic_one_step);
  advance_floor_strip(scene.strip_limit);
  // finish_frame, with the clear between the present and the music status.
  present_frame(stage.blur_frame);
  if (scene.clear_after_present) clear_frame(stage.blur_frame);
  follow_music();
}

// The frames of one scene; the last one's picture is made before the scene ends.
void closing_frames(const ClosingScene& scene, uint32_t end_position) {
  for (bool after_a_clear = false; below(stage.music_position, end_position); after_a_clear = scene.clear_after_present)
    closing_frame(scene, after_a_clear);
  make_unmade_frame();
}

}  // namespace

// Also run from the title when the key "1" is pressed there.
void scene_16() {
  clear_frame(stage.blur_frame);
  update_music_status();
  closing_frames(scene_16_frame, 16);
}

void scene_17() {
  update_music_status();
  closing_frames(scene_17_frame, 17);
}

void scene_18() {
  scene_state.tilt_angle = 0;
  update_music_status();
  closing_frames(scene_18_frame, 18);
}

void scene_19() {
  update_music_status();
  closing_frames(scene_19_frame, 19);
}

void scene_20() {
  update_music_status();
  closing_frames(scene_20_frame, 20);
}

// After the last frame pic_varko goes straight to the display, and the scene busy-waits for
// row 62 (LAST_SCENE_END_ROW: the demonstration's end), still answering Esc.
void scene_21() {
  update_music_status();
  set_palette(stage.palette_main);
  while (below(stage.music_row, 42)) closing_frame(scene_21_frame, false);
  copy_picture_to_screen(stage.pic_varko);
  while (below(stage.music_row, LAST_SCENE_END_ROW)) follow_music();
}
