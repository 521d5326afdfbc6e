/*
 * Loads the meshes and textures of the four 3D objects and sets their starting parameters, driven
 * by one table whose row number is the object's index.
 */
#include "demo/objects_setup.h"

#include <cstdint>

#include "data/pcx.h"
#include "render3d/object3d.h"
#include "render3d/object_mesh.h"

namespace {

struct ObjectSetUp {
  const char* mesh;
  const char* texture;
  int32_t distance;
};

// objects[0] to objects[3]; three of them load the same texture entry into their own buffers.
constexpr ObjectSetUp object_set_up[4] = {
    {"moog.r3d", "texture.pcx", 600},
    {"torvake.r3d", "texture1.pcx", 800},
    {"palikka.r3d", "texture.pcx", 400},
    {"spike.r3d", "texture.pcx", 10000},
};

}  // namespace

void init_objects() {
  allocate_object_buffers();
  build_trig_tables();
  for (int i = 0; i < 4; ++i) load_r3d_object(object_set_up[i].mesh, scene3d.objects[i]);
  for (int i = 0; i < 4; ++i)
    load_picture(object_set_up[i].texture, scene3d.objects[i].texture, scene3d.objects[i].texture_palette,
                 int32_t(TEXTURE_BYTES));
  // These distances are starting values: sync command 3 later gives objects[1] one from 300 to
  // 899.
  for (int i = 0; i < 4; ++i) {
    scene3d.objects[i].draw_enabled = 1;
    scene3d.objects[i].env_mapping = 1;
    scene3d.objects[i].distance = object_set_up[i].distance;
  }
}
