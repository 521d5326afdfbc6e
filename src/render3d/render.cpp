// The per-frame pipeline of one object.
#include <cstdint>

#include "render3d/render.h"

void place_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                  int32_t centre_y) {
  transform_vertices(object, table_angle(angle_x), table_angle(angle_y), table_angle(angle_z));
  compute_env_coords(object);
  project_vertices(object, centre_x, centre_y);
}

void draw_placed_object(Object3D& object) {
  select_faces(object);
  if (object.draw_count > 0) sort_faces(object);
  draw_faces(object);
}

void render_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                   int32_t centre_x, int32_t centre_y) {
  place_object(object, angle_x, angle_y, angle_z, centre_x, centre_y);
  draw_placed_object(object);
}
