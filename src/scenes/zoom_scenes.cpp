// Scenes 10 to 12: a feedback zoom into the display averaged with pic_neljas, the credits laid
// over the same zoom one more per phase, and the third object spinning over the merged credits.
#include "machine/vga.h"
#include "effects/filters.h"
#include "effects/zoom.h"
#include "render3d/render.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"
#include "scenes/unmade_frame.h"

namespace {

// The scene-state variables of the run (a member of the stage record).
SceneState& scene_state = stage.scene_state;

// Zooms pic_zoom_1 into pic_zoom_2 and shrinks the window; after 20 frames the window is full
// size again and pic_zoom_1 takes a fresh copy of the display, so the zoom flies in once more.
// A forgotten frame only moves the window.
void zoom_step(bool forgotten) {
  if (!forgotten)
    zoom_picture(stage.pic_zoom_1, stage.pic_zoom_2, static_cast<int32_t>(scene_state.zoom_width),
                 static_cast<int32_t>(scene_state.zoom_height));
  scene_state.zoom_height += -5.0;
  scene_state.zoom_width += -8.0;
  if (scene_state.zoom_height <= 100.0) {
    scene_state.zoom_height = 200.0;
    scene_state.zoom_width = 320.0;
    if (!forgotten) copy_frame(stage.pic_zoom_1, vga.screen);
  }
}

// The floor strip over the composed frame, then the end of the frame.
void finish_strip_frame(uint8_t* frame, int32_t strip_limit) {
  redraw_floor_strip(frame, strip_limit);
  finish_frame(frame);
}

// Scene 10: the zoom half and half with the copy of pic_neljas; in phase B pic_neljas itself
// smears a little more every frame and is added on top.
void neljas_zoom_frame(Smearing neljas) {
  const bool forgotten = frame_forgotten(FIRST_TRAILS_END);
  zoom_step(forgotten);
  if (forgotten) return forget_strip_frame(stage.scratch_frame, 81);
  if (neljas == Smearing::on) blur_horizontal(stage.pic_neljas);
  average_frames(stage.scratch_frame, stage.blur_frame, stage.pic_zoom_2);
  if (neljas == Smearing::on) add_frame_saturated(stage.scratch_frame, stage.pic_neljas);
  finish_strip_frame(stage.scratch_frame, 81);
}

// Scene 11: the same zoom and average with the credits so far laid over it.
void credits_zoom_frame(const uint8_t* credits) {
  const bool forgotten = frame_forgotten(FIRST_TRAILS_END);
  zoom_step(forgotten);
  if (forgotten) return forget_strip_frame(stage.scratch_frame, 81);
  average_frames(stage.scratch_frame, stage.blur_frame, stage.pic_zoom_2);
  overlay_frame(stage.scratch_frame, credits);
  finish_strip_frame(stage.scratch_frame, 81);
}

// Scene 12: the object's trail over the credits piles up in scratch_frame, which is laid into
// blur_frame; neither is ever cleared, so blur_frame keeps old pixels where the trail is 0.
void credits_object_frame(Smearing credits) {
  uint8_t* target = scene3d.objects[2].render_target;
  const bool forgotten = frame_forgotten(THIRD_OBJECT_END);
  const int32_t angle = scene_state.spin_angle;
  if (!forgotten) {
    clear_frame(target);
    render_object(scene3d.objects[2], angle, angle, angle, 233, 153);
  }
  advance_angle(scene_state.spin_angle, 3);
  if (forgotten) return forget_strip_frame(stage.blur_frame, 108);
  if (credits == Smearing::on) blur_vertical(stage.pic_sakom);
  overlay_frame(stage.scratch_frame, stage.pic_sakom);
  overlay_frame(stage.scratch_frame, target);
  blur_cross(stage.scratch_frame);
  overlay_frame(stage.blur_frame, stage.scratch_frame);
  overlay_frame(stage.blur_frame, stage.pic_ostava);
  overlay_frame(stage.blur_frame, target);
  finish_strip_frame(stage.blur_frame, 108);
}

}  // namespace

void scene_10() {
  update_music_status();
  copy_frame(stage.blur_frame, stage.pic_neljas);
  set_palette(stage.palette_main);
  copy_frame(stage.pic_zoom_1, vga.screen);
  while (below(stage.music_row, 32)) neljas_zoom_frame(Smearing::off);
  // Phase B goes on from the status phase A read last.
  while (below(stage.music_position, 10)) neljas_zoom_frame(Smearing::on);
}

// Each phase shows one more credit. Between the phases the credits so far are merged into the
// next picture, the earlier ones winning where they overlap; the merges run even when a phase
// showed no frame, so pic_sakom always ends up holding all four.
void scene_11() {
  update_music_status();
  while (below(stage.music_row, 16)) credits_zoom_frame(stage.pic_kirune);
  update_music_status();
  overlay_frame(stage.pic_dolpha, stage.pic_kirune);
  while (below(stage.music_row, 32)) credits_zoom_frame(stage.pic_dolpha);
  overlay_frame(stage.pic_brenta, stage.pic_dolpha);
  update_music_status();
  while (below(stage.music_row, 48)) credits_zoom_frame(stage.pic_brenta);
  update_music_status();
  overlay_frame(stage.pic_sakom, stage.pic_brenta);
  while (below(stage.music_position, 11)) credits_zoom_frame(stage.pic_sakom);
}

void scene_12() {
  set_palette(stage.palette_reversed);
  update_music_status();
  clear_frame(stage.scratch_frame);
  clear_frame(stage.blur_frame);
  while (below(stage.music_row, 32)) credits_object_frame(Smearing::off);
  // Phase B goes on from the status phase A read last.
  while (below(stage.music_position, 12)) credits_object_frame(Smearing::on);
}
