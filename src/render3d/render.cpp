// The per-frame pipeline of one object.
#include <cstdint>

#include "render3d/render.h"

void render_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                   int32_t centre_x, int32_t centre_y) {
  // The tables cover 0 .. 359; larger angles are taken modulo 360 (0 or less means none).
  if (angle_x > 359) angle_x %= 360;
  if (angle_y > 359) angle_y %= 360;
  if (angle_z > 359) angle_z %= 360;
  transform_vertices(object, angle_x, angle_y, angle_z);
  compute_env_coords(object);
  project_vertices(object, centre_x, centre_y);
  select_faces(object);
  if (object.draw_count > 0) sort_faces(object);
  draw_faces(object);
}
