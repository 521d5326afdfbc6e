// Scenes 2 to 5: the first object rises and turns in front of the dissolving title frame, under
// pic_tausta, an added picture that dissolves further each frame, and the floor strip.
#include "demo/globals.h"
#include "demo/music.h"
#include "display/vga.h"
#include "effects/filters.h"
#include "effects/palette_fx.h"
#include "render3d/render.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"

namespace {

struct FloorScene {
  uint8_t* picture;          // added over everything, then blurred
  bool tilted;               // angle_x is object_tilt (which climbs) instead of 100
  int32_t angle_step;
  int32_t lowest_centre_y;
  bool sliding_strip;        // draw_floor_strip up to row 27 instead of the whole strip
};

void floor_frame(const FloorScene& scene) {
  Object3D& object = objects[0];
  blur_cross(blur_frame);
  clear_frame(object.render_target);
  render_object(object, scene.tilted ? object_tilt : 100, 0, object_angle, 160, object_centre_y);
  advance_angle(object_angle, scene.angle_step);
  object_centre_y -= 2;
  if (object_centre_y < scene.lowest_centre_y) object_centre_y = scene.lowest_centre_y;
  if (scene.tilted) {
    object_tilt += 6;
    if (object_tilt > 359) object_tilt = 359;
  }
  copy_frame(work_frame, blur_frame);
  overlay_frame(work_frame, object.render_target);
  overlay_frame(work_frame, pic_tausta);
  add_frame_saturated(work_frame, scene.picture);
  blur_cross(scene.picture);
  if (scene.sliding_strip)
    draw_floor_strip(work_frame, 27);
  else
    draw_floor_strip_full(work_frame);
  finish_frame(work_frame);
}

void enter_floor_scene() {
  set_palette(palette_reversed);
  update_music_status();
}

}  // namespace

void scene_02() {
  enter_floor_scene();
  while (below(music_position, 2)) floor_frame({pic_vastela, false, 3, 150, false});
}

void scene_03() {
  enter_floor_scene();
  while (below(music_row, 62)) floor_frame({pic_long_way, false, 6, 150, false});
  // The fade to white, back to back without retrace waits.
  for (;;) {
    update_music_status();
    if (!below(music_position, 3)) break;
    brighten_palette_step();
  }
}

void scene_04() {
  enter_floor_scene();
  while (below(music_position, 4)) floor_frame({pic_2nd, true, 3, 100, true});
}

void scene_05() {
  enter_floor_scene();
  while (below(music_position, 5)) floor_frame({pic_no_entry, true, 3, 100, true});
}
