#include "content/palette.h"

namespace {

// The ramp from black through violet and red to a warm cream: its top is not pure white, so
// the reversed palette's background, index 0 there, reads as paper rather than glare. The step
// from red to cream over 132..146 (indices 109..123 in the reversed palette) cuts a blurred
// letter added to that paper near half its value, where a blurred edge stays put: strokes keep
// their width and counters stay open for longer than with a cut near the foot of the blur.
struct Key {
  int index, r, g, b;   // 6-bit components
};

constexpr Key KEYS[] = {
    {0, 0, 0, 0},      {36, 3, 3, 15},    {80, 17, 5, 30},  {124, 47, 15, 28},
    {132, 54, 18, 18}, {146, 63, 52, 28}, {255, 63, 61, 52},
};

Palette8 build() {
  Palette8 p{};
  for (size_t k = 0; k + 1 < sizeof KEYS / sizeof KEYS[0]; ++k) {
    const Key& a = KEYS[k];
    const Key& b = KEYS[k + 1];
    for (int i = a.index; i <= b.index; ++i) {
      const int span = b.index - a.index, t = i - a.index;
      const int c[3] = {a.r + (b.r - a.r) * t / span, a.g + (b.g - a.g) * t / span, a.b + (b.b - a.b) * t / span};
      for (int j = 0; j < 3; ++j) p[3 * i + j] = uint8_t(c[j] << 2);
    }
  }
  return p;
}

}  // namespace

const Palette8& main_palette() {
  static const Palette8 palette = build();
  return palette;
}
