// The built-in content: pictures, textures, meshes and the song, made by code.
#pragma once
#include <string>
#include <vector>

#include "tool/image.h"
#include "tool/mesh.h"
#include "xm/xm_writer.h"

struct NamedPicture {
  std::string name;
  IndexedImage image;
};

struct NamedMesh {
  std::string name;
  Mesh mesh;
};

// The 26 pictures in the order the program loads them, then the two textures.
std::vector<NamedPicture> make_pictures();
std::vector<NamedMesh> make_meshes();
xm::Module make_song();
// "vastel.dat" with all 32 entries.
std::vector<uint8_t> make_archive();
// The names of the entries the program reads from vastel.dat, in make_archive's order: the
// pictures, then the meshes.
const std::vector<std::string>& program_entry_names();
