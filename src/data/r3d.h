#pragma once
#include "render3d/object3d.h"

void load_r3d_object(const char* name, Object3D& object);
void compute_normals(Object3D& object);
