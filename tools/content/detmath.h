// Elementary functions built from IEEE additions, multiplications and divisions only, so that
// the generated content is the same whichever maths library the tool is linked with.
#pragma once

namespace det {

inline constexpr double PI = 3.14159265358979323846;

double sin(double x);
double cos(double x);
double exp(double x);
double log(double x);          // x > 0
double pow(double x, double y);   // x > 0
double floor(double x);
double atan2(double y, double x);   // in [-pi, pi]
inline double clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
inline double smoothstep(double e0, double e1, double x) {
  const double t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace det
