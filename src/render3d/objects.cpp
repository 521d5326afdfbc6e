#include <cmath>

#include "render3d/object3d.h"

Object3D objects[4];
float cos_table[360];
float sin_table[360];

void build_trig_tables() {
  // The step comes from single-precision pi, so cos(90) is a tiny negative value, not 0.
  const double step = double(3.14159265358979323846f) / 180.0;
  for (int i = 0; i < 360; ++i) {
    const double angle = i * step;
    cos_table[i] = float(std::cos(angle));
    sin_table[i] = float(std::sin(angle));
  }
}
