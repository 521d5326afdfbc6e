// Reads an R3D object entry of the archive into a plain mesh record.
#pragma once
#include "data/r3d_format.h"

// Looks the entry up as an object and reads its counts, vertices and faces. Ends the program
// for a missing entry, a wrong kind, counts beyond the capacities, data shorter than the
// counts need, or a vertex number not below the vertex count.
void load_r3d_mesh(const char* name, R3DMesh& mesh);
