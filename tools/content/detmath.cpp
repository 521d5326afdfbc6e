#include "content/detmath.h"

#include <cmath>

namespace det {

double floor(double x) { return std::floor(x); }   // exact in IEEE arithmetic

double sin(double x) {
  // Reduce to [-pi, pi], then sum the Taylor series far enough for double precision.
  const double turns = std::floor(x / (2.0 * PI) + 0.5);
  x -= turns * 2.0 * PI;
  double term = x, sum = x;
  const double x2 = x * x;
  for (int n = 1; n < 15; ++n) {
    term = -term * x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

double cos(double x) { return sin(x + PI / 2.0); }

double exp(double x) {
  if (x < -700.0) return 0.0;
  if (x > 700.0) x = 700.0;
  const double ln2 = 0.69314718055994530942;
  const double k = std::floor(x / ln2 + 0.5);
  const double r = x - k * ln2;
  double term = 1.0, sum = 1.0;
  for (int n = 1; n < 20; ++n) {
    term = term * r / double(n);
    sum += term;
  }
  return std::ldexp(sum, int(k));
}

double log(double x) {
  int e = 0;
  const double m = std::frexp(x, &e);   // x = m * 2^e, m in [0.5, 1)
  const double z = (m - 1.0) / (m + 1.0), z2 = z * z;
  double term = z, sum = 0.0;
  for (int n = 0; n < 40; ++n) {
    sum += term / double(2 * n + 1);
    term *= z2;
  }
  return 2.0 * sum + double(e) * 0.69314718055994530942;
}

double pow(double x, double y) { return exp(y * log(x)); }

double atan2(double y, double x) {
  if (x == 0.0 && y == 0.0) return 0.0;
  // The angle of (x, y) halved three times (each halving through a correctly rounded square
  // root) is below pi/16, where the arctangent's series converges fast.
  const double r = std::sqrt(x * x + y * y);
  double c = x / r, s = y / r;   // cos and sin of the angle
  for (int k = 0; k < 3; ++k) {
    const double h = std::sqrt((1.0 + c) / 2.0);   // cos of half the angle, >= 0 for angles in (-pi, pi)
    if (h == 0.0) return y < 0.0 ? -PI : PI;
    s = s / (2.0 * h);
    c = h;
  }
  const double t = s / c, t2 = t * t;
  double term = t, sum = 0.0;
  for (int n = 0; n < 30; ++n) {
    sum += term / double(2 * n + 1);
    term *= -t2;
  }
  return 8.0 * sum;
}

}  // namespace det
