#include <cmath>
#include <cstdlib>

#include "data/pcx.h"
#include "data/r3d.h"
#include "display/console.h"
#include "display/program_end.h"
#include "display/vga.h"
#include "render3d/object3d.h"

Object3D objects[4];
float cos_table[360];
float sin_table[360];

namespace {

struct ObjectSetUp {
  const char* mesh;
  const char* texture;
  int32_t distance;
};

constexpr ObjectSetUp object_set_up[4] = {
    {"moog.r3d", "texture.pcx", 600},
    {"torvake.r3d", "texture1.pcx", 800},
    {"palikka.r3d", "texture.pcx", 400},
    {"spike.r3d", "texture.pcx", 10000},
};

constexpr size_t TEXTURE_BYTES = 65536;

// Zero-filled, so that nothing shown before it is drawn into differs between runs.
uint8_t* allocate_zeroed(size_t bytes) {
  void* p = std::calloc(bytes, 1);
  if (!p) {
    console_print("\nnot enough memory for the 3D objects!\n");
    end_program(255);
  }
  return static_cast<uint8_t*>(p);
}

}  // namespace

void build_trig_tables() {
  // The step comes from single-precision pi, so cos(90) is a tiny negative value, not 0.
  const double step = double(3.14159265358979323846f) / 180.0;
  for (int i = 0; i < 360; ++i) {
    const double angle = i * step;
    cos_table[i] = float(std::cos(angle));
    sin_table[i] = float(std::sin(angle));
  }
}

void init_objects() {
  for (Object3D& object : objects) {
    object.render_target = allocate_zeroed(FRAME_BYTES);
    object.texture = allocate_zeroed(TEXTURE_BYTES);
    object.texture_palette = allocate_zeroed(PALETTE_BYTES);
  }
  build_trig_tables();
  for (int i = 0; i < 4; ++i) load_r3d_object(object_set_up[i].mesh, objects[i]);
  for (int i = 0; i < 4; ++i)
    load_picture(object_set_up[i].texture, objects[i].texture, objects[i].texture_palette,
                 int32_t(TEXTURE_BYTES));
  for (int i = 0; i < 4; ++i) {
    objects[i].draw_enabled = 1;
    objects[i].env_mapping = 1;
    objects[i].distance = object_set_up[i].distance;
  }
}

void free_objects() {
  for (Object3D& object : objects) {
    std::free(object.render_target);
    std::free(object.texture);
    std::free(object.texture_palette);
    object.render_target = nullptr;
    object.texture = nullptr;
    object.texture_palette = nullptr;
  }
}
