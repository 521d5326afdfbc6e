#include <cstdlib>
#include <memory>

#include "base/console.h"
#include "machine/program_end.h"
#include "machine/vga.h"
#include "render3d/geometry_ahead.h"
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

// Sine and cosine from IEEE additions, multiplications and divisions alone, so that the tables
// are the same bits whichever maths library, compiler or processor makes them. Accurate to about
// one unit in the last place of a double, far finer than the float rounding of the tables: each
// entry is the float that the platform's std::sin and std::cos round to as well.
//
// pi/2 in two parts: the head has 33 significant bits, so k * head is exact for k < 2^20.
constexpr double HALF_PI_HEAD = 1.57079632673412561417e+00;
constexpr double HALF_PI_TAIL = 6.07710050650619224932e-11;

// The Taylor series on |r| <= pi/4, nested from the far end; the last term is far below a double's
// precision there.
double sin_near_zero(double r) {
  const double r2 = r * r;
  double t = 0.0;
  for (int n = 12; n >= 1; --n) t = r2 / double((2 * n) * (2 * n + 1)) * (1.0 - t);
  return r - r * t;
}

double cos_near_zero(double r) {
  const double r2 = r * r;
  double t = 0.0;
  for (int n = 12; n >= 1; --n) t = r2 / double((2 * n - 1) * (2 * n)) * (1.0 - t);
  return 1.0 - t;
}

// 0 <= x < 2^20: x less the nearest multiple k of pi/2, then the quadrant k mod 4.
void sin_cos(double x, double& s, double& c) {
  const int k = int(x / HALF_PI_HEAD + 0.5);
  const double r = (x - k * HALF_PI_HEAD) - k * HALF_PI_TAIL;
  const double sr = sin_near_zero(r), cr = cos_near_zero(r);
  switch (k & 3) {
    case 0: s = sr; c = cr; break;
    case 1: s = cr; c = -sr; break;
    case 2: s = -sr; c = -cr; break;
    default: s = -cr; c = sr; break;
  }
}

}  // namespace

void build_trig_tables() {
  // The step comes from single-precision pi, so cos(90) is a tiny negative value, not 0.
  const double step = double(3.14159265358979323846f) / 180.0;
  for (int i = 0; i < 360; ++i) {
    double s = 0.0, c = 0.0;
    sin_cos(i * step, s, c);
    cos_table[i] = float(c);
    sin_table[i] = float(s);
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
  forget_geometry_ahead();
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
