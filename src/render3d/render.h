// The per-frame render pipeline of one object.
#pragma once
#include "render3d/object3d.h"

void transform_vertices(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z);
// The vertices' environment coordinates, then (with env_mapping 1) the faces' from them.
void compute_env_coords(Object3D& object);
void map_faces(Object3D& object);
void project_vertices(Object3D& object, int32_t centre_x, int32_t centre_y);
// transform_vertices, the vertices' part of compute_env_coords and project_vertices in one pass
// over the vertices, with the same results: each vertex's steps read only that vertex.
void transform_and_project(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                           int32_t centre_x, int32_t centre_y);
// The same with one distance for every vertex: for a copy whose distance nothing else writes
// (the work ahead), which then needs no read of the distance per vertex.
void transform_and_project_at(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                              int32_t centre_x, int32_t centre_y, int32_t distance);
void select_faces(Object3D& object);
// map_faces and select_faces in one pass over the faces, with the same results.
void select_mapped_faces(Object3D& object);
void sort_faces(Object3D& object);
// sort_faces beside the flow's, with a scratch list of its own: the ranges left after the first
// partitions are sorted by share(count, sort_range), which calls sort_range(0 .. count-1) on
// any threads and returns when all have returned (the ranges sort to one result in any split).
using ShareRanges = void (*)(int32_t count, void (*sort_range)(int32_t));
void sort_faces_alone(Object3D& object, ShareRanges share);
void draw_faces(Object3D& object);
void fill_span(Object3D& object, int32_t xa, int32_t xb, int32_t row, int32_t ua, int32_t va,
               int32_t ub, int32_t vb);
// A face's texture coordinates from its corners' environment coordinates.
inline void map_face(const Object3D& object, Face3D& f) {
  for (int k = 0; k < 3; ++k) {
    const Vertex3D& v = object.vertices[f.vertex_index[k]];
    f.tex_uv[2 * k] = static_cast<uint8_t>(v.env_u & 0xFF);
    f.tex_uv[2 * k + 1] = static_cast<uint8_t>(v.env_v & 0xFF);
  }
}

// render_object in two parts: where the vertices are this frame (transformation, environment
// coordinates, projection; the state the next frame's face selection reads), then the faces
// drawn from those places into the render target (with their texture coordinates, which only
// the drawing reads).
void place_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z, int32_t centre_x,
                  int32_t centre_y);
void draw_placed_object(Object3D& object);
void render_object(Object3D& object, int32_t angle_x, int32_t angle_y, int32_t angle_z,
                   int32_t centre_x, int32_t centre_y);
