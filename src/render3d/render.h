// The per-frame render pipeline of one object.
#pragma once
#include "render3d/object3d.h"

void transform_vertices(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z);
void compute_env_coords(Object3D& object);
void project_vertices(Object3D& object, int32_t centre_x, int32_t centre_y);
void select_faces(Object3D& object);
void sort_faces(Object3D& object);
void draw_faces(Object3D& object);
void fill_span(Object3D& object, int32_t xa, int32_t xb, int32_t row, int32_t ua, int32_t va,
               int32_t ub, int32_t vb);
// render_object in two parts: where the vertices are this frame (transformation, environment
// coordinates, projection; the state the next frame's face selection reads), then the faces
// drawn from those places into the render target.
void place_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                  int32_t centre_y);
void draw_placed_object(Object3D& object);
void render_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                   int32_t centre_x, int32_t centre_y);
