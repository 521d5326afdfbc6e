// Filling an object record from an R3D entry of the archive.
#pragma once
#include "data/r3d_format.h"
#include "render3d/object3d.h"

// Reads the entry's mesh into the object: distance 1300, the model coordinates in 16.16, the
// faces' texture coordinates from the file, the normals, env_mapping and draw_enabled 1.
void load_r3d_object(const char* name, Object3D& object);
// The same from a mesh in memory, without the distance: what load_r3d_object does once the
// entry is read.
void set_object_mesh(const R3DMesh& mesh, Object3D& object);
// Face and vertex normals from the integer model coordinates.
void compute_normals(Object3D& object);
