// The per-frame pipeline of one object.
#include <cstdint>

#include "render3d/geometry_ahead.h"
#include "render3d/render.h"

void place_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                  int32_t centre_y) {
  if (take_placed_ahead(object, angle_x, angle_y, angle_z, centre_x, centre_y)) return;
  // transform_vertices, the vertices' part of compute_env_coords and project_vertices, in one pass.
  transform_and_project(object, angle_x, angle_y, angle_z, centre_x, centre_y);
}

void draw_placed_object(Object3D& object) {
  // The faces' part of compute_env_coords and select_faces, in one pass. The faces' texture
  // coordinates are read only by this frame's drawing, so they are made here rather than with the
  // vertices: a frame that is placed but not drawn leaves them as the next drawn frame makes them
  // anyway.
  const BandTriangle* listed = take_sorted_ahead(object);
  if (listed && draw_faces_ahead(object)) return faces_drawn(object);
  if (!listed) {
    select_mapped_faces(object);
    if (object.draw_count > 0) sort_faces(object);
  }
  // The next frame's geometry goes ahead while this one's faces are drawn.
  place_next_ahead(object);
  if (listed)
    draw_listed_faces(object, listed);
  else
    draw_faces(object);
  faces_drawn(object);
}

void render_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                   int32_t centre_x, int32_t centre_y) {
  place_object(object, angle_x, angle_y, angle_z, centre_x, centre_y);
  draw_placed_object(object);
}
