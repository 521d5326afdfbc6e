#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/console.h"
#include "machine/program_end.h"
#include "machine/vga.h"
#include "render3d/object3d.h"

// Constant-initialised: the program starts with a fresh record, before any code runs.
constinit Scene3D scene3d;
float cos_table[360];
float sin_table[360];

namespace {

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

void allocate_object_buffers() {
  for (Object3D& object : scene3d.objects) {
    object.render_target = allocate_zeroed(FRAME_BYTES);
    object.texture = allocate_zeroed(TEXTURE_BYTES);
    object.texture_palette = allocate_zeroed(PALETTE_BYTES);
  }
}

void free_objects() {
  for (Object3D& object : scene3d.objects) {
    std::free(object.render_target);
    std::free(object.texture);
    std::free(object.texture_palette);
    object.render_target = nullptr;
    object.texture = nullptr;
    object.texture_palette = nullptr;
  }
}

void scene3d_fresh() {
  free_objects();
  std::destroy_at(&scene3d);
  std::construct_at(&scene3d);
}
