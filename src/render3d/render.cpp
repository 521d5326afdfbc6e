// The per-frame pipeline of one object.
#include <cstdint>

#include "render3d/render.h"

void render_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                   int32_t centre_x, int32_t centre_y) {
  transform_vertices(object, table_angle(angle_x), table_angle(angle_y), table_angle(angle_z));
  compute_env_coords(object);
  project_vertices(object, centre_x, centre_y);
  select_faces(object);
  if (object.draw_count > 0) sort_faces(object);
  draw_faces(object);
}
