// Triangle meshes as R3D files hold them, and their conversion from Wavefront OBJ.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/r3d_format.h"

// The tools' meshes are the R3D file's plain record.
using MeshVertex = R3DVertex;
using Mesh = R3DMesh;

// Checks the limits a mesh must keep to load: counts, vertex numbers, coordinate range.
void check_mesh(const Mesh& mesh);
std::vector<uint8_t> encode_r3d(const Mesh& mesh);
Mesh decode_r3d(const std::vector<uint8_t>& data);

// Six times the signed volume, with faces counted as (B - A) x (C - A): positive when the faces
// of a closed mesh are wound so that this normal points outwards.
int64_t signed_volume6(const Mesh& mesh);
// Reverses every face's winding when the mesh's signed volume is negative. A face is drawn when
// its corners run counter-clockwise on the screen (y down), that is when (B - A) x (C - A)
// points towards the viewer.
bool orient_outwards(Mesh& mesh);

struct ObjOptions {
  double scale = 1.0;
};
// Parses OBJ text (v, vt, f with triangles and quads, polygons fanned), converting its axes
// (x right, y up, z towards the viewer) into the renderer's (x right, y down, z away).
Mesh parse_obj(const std::string& text, const ObjOptions& options, std::string* warnings = nullptr);
// The file texture coordinate for an OBJ texture coordinate t in 0..1.
int32_t texture_file_value(double t);
