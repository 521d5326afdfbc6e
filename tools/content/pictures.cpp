// The full-screen pictures, the title, the floor strip and the two environment textures.
#include <cmath>
#include <cstdint>
#include <functional>

#include "content/canvas.h"
#include "content/content.h"
#include "content/detmath.h"
#include "content/lettering.h"
#include "content/text.h"

namespace {

constexpr int W = 320, H = 200;
constexpr int STRIP_X = 290;        // the floor strip's columns 290..319

// A small deterministic generator for star fields and the like.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int below(int n) { return int(next() % uint32_t(n)); }
};

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void fill_rect(Gray& g, int x0, int y0, int x1, int y1, int value) {
  for (int y = clampi(y0, 0, g.height); y < clampi(y1, 0, g.height); ++y)
    for (int x = clampi(x0, 0, g.width); x < clampi(x1, 0, g.width); ++x) g.at(x, y) = value;
}

// ---------------------------------------------------------------- the title sequence

// A block of flats at night filling the screen: seven floors of windows, a lit stairwell in
// the middle, balconies, the moon rising over the roof at the top right.
constexpr double MOON_X = 272.0, MOON_Y = 12.0;
constexpr double ROOF = 22.0, GROUND = 180.0, FLOOR_HEIGHT = (GROUND - ROOF) / 7.0;

uint32_t mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

IndexedImage make_f1() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    double v = 6.0 + 16.0 * det::clamp(y / ROOF, 0.0, 1.0);                          // sky
    const double mx = x - MOON_X, my = y - MOON_Y, r2 = mx * mx + my * my;
    v += 90.0 * det::exp(-r2 / (2.0 * 22.0 * 22.0));                                // moon glow
    if (r2 < 11.0 * 11.0) v = 232.0 - 50.0 * (r2 / 121.0);                          // moon
    if (y >= ROOF - 3.0 && y < ROOF) v = 92.0 - (ROOF - y) * 12.0;                  // the lit cornice
    if (y >= GROUND) return 34.0 - 18.0 * det::clamp((y - GROUND) / 20.0, 0.0, 1.0) +
                            60.0 * det::exp(-((x - 160.0) * (x - 160.0)) / 300.0) * (1.0 - (y - GROUND) / 20.0);
    if (y < ROOF) return v;
    const int floor_no = int((y - ROOF) / FLOOR_HEIGHT);                             // 0 = seventh
    const double fy = y - ROOF - floor_no * FLOOR_HEIGHT;
    v = 50.0 + 8.0 * (y - ROOF) / (GROUND - ROOF) - 6.0 * det::clamp(det::floor(x / 46.0) - 3.0, -1.0, 1.0);
    if (fy < 1.6) v = 70.0;                                                          // the floor slabs
    // The stairwell: a tall lit strip in the middle, one window a floor, the door at the foot.
    if (x > 148.0 && x < 172.0) {
      v = 44.0;
      if (x > 152.0 && x < 168.0 && fy > 3.0 && fy < FLOOR_HEIGHT - 3.0) v = 176.0 + 40.0 * (fy / FLOOR_HEIGHT);
      if (floor_no == 6 && x > 153.0 && x < 167.0 && fy > 6.0) v = 236.0;
      return v;
    }
    const double side = x < 160.0 ? x - 4.0 : x - 176.0;
    const int column = int(det::floor(side / 24.0));
    const double fx = side - column * 24.0;
    if (side < 0.0 || column > 5) return v;
    if (fx > 4.0 && fx < 20.0 && fy > 5.0 && fy < 17.0) {
      const uint32_t h = mix(uint32_t(floor_no), uint32_t(column + (x < 160.0 ? 0 : 8)));
      const int lit = int(h % 8u);
      double w = lit < 3 ? 24.0 + 8.0 * (fy / 17.0) : 120.0 + 13.0 * lit + 30.0 * ((fy - 5.0) / 12.0);
      if (lit >= 3 && h % 5u == 0) w *= 0.7;                                         // a curtain drawn
      if ((fx > 11.5 && fx < 12.5) || (fy > 9.5 && fy < 10.5)) w = 36.0;             // the window bars
      v = w;
    }
    // Balconies under every other window: a rail and its shadow.
    if (column % 2 == 1 && fx > 1.0 && fx < 23.0 && fy > 17.0 && fy < FLOOR_HEIGHT - 1.0) v = fy < 18.5 ? 104.0 : 30.0;
    return v;
  });
  Lcg lcg{7};
  for (int i = 0; i < 40; ++i) {
    const int x = lcg.below(W), y = lcg.below(int(ROOF) - 4);
    const int mx = x - int(MOON_X), my = y - int(MOON_Y);
    if (mx * mx + my * my < 30 * 30) continue;
    g.at(x, y) = 110 + lcg.below(90);
  }
  return to_picture(g);
}

// The dive: one corridor of door frames rendered at three scales, so that the centre half of
// each view is the next one and the light at its end grows brighter as the view closes in.
double corridor(double u, double v) {
  const double ax = u < 0 ? -u : u, ay = v < 0 ? -v : v;
  const double d = det::clamp(ax / 640.0 > ay / 400.0 ? ax / 640.0 : ay / 400.0, 1e-9, 4.0);
  const double s = -2.0 * det::log(d) / det::log(2.0);   // frame number, one per half octave
  const double light = 255.0 * det::smoothstep(7.5, 9.5, s);
  const double frac = s - det::floor(s);
  double base = 14.0 + 13.0 * s;
  const bool side = ax / 640.0 > ay / 400.0;
  if (side) base *= 0.7;
  else if (v < 0) base *= 0.55;                          // ceiling
  else if (int(det::floor(s * 2.0)) % 2 == 0) base *= 0.85;   // floor tiles
  if (frac < 0.09) base = base * 1.4 + 40.0;             // a door frame
  if (!side && v < 0 && frac > 0.4 && frac < 0.6 && ax / (ay + 1e-9) < 0.12) base += 90.0;   // a lamp
  const double value = base > light ? base : light;
  return value > 255.0 ? 255.0 : value;
}

IndexedImage make_zoom(int level) {   // level 3, 2, 1: the view is 2^(level-1) times as wide
  const double scale = double(1 << (level - 1));
  Gray g(W, H);
  render(g, 4, [&](double x, double y) { return corridor((x - 160.0) * scale, (y - 100.0) * scale); });
  return to_picture(g);
}

// Bright lettering on 0: the title burnt in with a glow over the middle of the screen.
IndexedImage make_title() {
  Gray g(W, 81);
  const double px = fit_text("KERROSTALO", 62.0, 300.0);
  draw_text_centred(g, "KERROSTALO", px, 160.0, 54.0, 255);
  draw_text_centred(g, "talo, jossa on seitsemän kerrosta", 13.0, 160.0, 73.0, 190);
  for (int x = 0; x < W; ++x) g.at(x, 0) = g.at(x, 80) = 0;
  return to_picture(g);
}

// ---------------------------------------------------------------- the frame and the floor strip

// Index 0 except a bevelled frame and the panel of the floor strip, whose window is 255.
IndexedImage make_tausta() {
  Gray g(W, H);
  auto bevel = [&](int x0, int y0, int x1, int y1) {
    fill_rect(g, x0, y0, x1, y1, 96);
    fill_rect(g, x0, y0, x1, y0 + 1, 176);
    fill_rect(g, x0, y0, x0 + 1, y1, 176);
    fill_rect(g, x0, y1 - 1, x1, y1, 52);
    fill_rect(g, x1 - 1, y0, x1, y1, 52);
  };
  bevel(0, 0, W, 4);
  bevel(0, H - 4, W, H);
  bevel(0, 0, 4, H);
  bevel(STRIP_X - 4, 0, W, H);   // the panel: columns 286..319
  fill_rect(g, STRIP_X + 3, 4, W - 3, H - 4, 255);   // the window, columns 293..316
  fill_rect(g, STRIP_X + 2, 4, STRIP_X + 3, H - 4, 40);
  fill_rect(g, W - 3, 4, W - 2, H - 4, 200);
  return to_picture(g);
}

// The floor indicator, 30 x 200: floors 7 at the top to 1, 27 rows each, on a mid tone that
// reads as a lit panel under either palette. Index 255 is clear where the strip is drawn whole:
// it stays only in the columns beside the panel's window (the strip's 0..2 and 27..29), so the
// panel's bevel shows there, while the window gets the panel.
constexpr int STRIP_PANEL = 104, STRIP_MARK = 238;

IndexedImage make_kerrokst() {
  Gray marks(30, 200), lines(30, 200);
  for (int k = 0; k < 7; ++k) {
    const int top = 11 + 27 * k;
    const std::string number(1, char('7' - k));
    draw_text_centred(marks, number, 21.0, 15.0, top + 20.0, 255);
    for (int x = 5; x < 25; ++x) lines.at(x, top + 26) = 255;   // the line under each floor
  }
  // An arrow pointing up in the top rows: the lift is going up.
  for (int y = 2; y < 9; ++y)
    for (int x = 0; x < 30; ++x) {
      const int d = x - 15 < 0 ? 15 - x : x - 15;
      if (d <= (y - 2)) marks.at(x, y) = 255;
    }
  Gray rim = marks;
  embolden(rim, 1);
  Gray g(30, 200, 255);
  for (int y = 0; y < 200; ++y)
    for (int x = 3; x < 27; ++x) {
      // A slight vertical shading keeps the panel from looking flat; the marks have a dark rim.
      int v = STRIP_PANEL + (y % 27 < 2 ? 10 : 0) - y / 40;
      if (rim.at(x, y) > 96) v = 24;
      if (lines.at(x, y)) v = 190;
      v += (STRIP_MARK - v) * marks.at(x, y) / 255;
      g.at(x, y) = v;
    }
  return to_picture(g);
}

// ---------------------------------------------------------------- text cards

// The text cards, drawn from their layouts in the display face.
IndexedImage card(const std::string& name) { return to_picture(draw_card(card_layout(name))); }

IndexedImage make_no_entry() {
  Gray sign(W, H);
  render(sign, 3, [](double x, double y) {
    const double dx = x - 46.0, dy = y - 50.0, r2 = dx * dx + dy * dy;
    if (r2 > 38.0 * 38.0) return 0.0;
    if (dx > -25.0 && dx < 25.0 && dy > -7.5 && dy < 7.5) return 250.0;   // the bar
    return r2 > 31.0 * 31.0 ? 255.0 : 150.0;
  });
  Gray g = draw_card(card_layout("no_entry.pcx"));
  max_with(g, sign);
  return to_picture(g);
}

// ---------------------------------------------------------------- title card and finale

IndexedImage make_vasttitl() {
  Gray g(W, H);
  render(g, 2, [](double, double y) { return 10.0 + 22.0 * (y / 200.0); });
  for (int k = 0; k < 7; ++k) fill_rect(g, 20, 34 + 20 * k, 300, 35 + 20 * k, 40 + 6 * k);   // seven floors
  Gray title = glowing_text_layer(W, H, [](Gray& t) {
    draw_text_centred(t, "KERROSTALO", fit_text("KERROSTALO", 60.0, 290.0), 160.0, 112.0);
    draw_text_centred(t, "seitsemän kerrosta, yksi hissi", 14.0, 160.0, 148.0, 200);
  }, 250, 90, 4, 1);
  max_with(g, title);
  auto frame = [&](int inset, int value) {
    fill_rect(g, inset, inset, W - inset, inset + 2, value);
    fill_rect(g, inset, H - inset - 2, W - inset, H - inset, value);
    fill_rect(g, inset, inset, inset + 2, H - inset, value);
    fill_rect(g, W - inset - 2, inset, W - inset, H - inset, value);
  };
  frame(8, 150);
  frame(13, 80);
  return to_picture(g);
}

IndexedImage make_varko() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    double v = 6.0 + 30.0 * (y / 200.0);
    for (double cx : {112.0, 208.0}) {
      const double dx = x - cx, dy = (y - 48.0) * 1.5, r2 = dx * dx + dy * dy;
      v += 150.0 * det::exp(-r2 / (2.0 * 26.0 * 26.0));   // the eyes' glow
      if (r2 < 20.0 * 20.0) {
        v = 250.0 - 60.0 * r2 / 400.0;
        const double px = x - cx;
        if (px > -3.5 && px < 3.5 && dy > -17.0 && dy < 17.0) v = 12.0;   // slit pupils
      }
    }
    return v > 255.0 ? 255.0 : v;
  });
  Gray words = glowing_text_layer(W, H, [](Gray& t) {
    draw_text_centred(t, "VaRKO", 84.0, 160.0, 150.0);
    draw_text_centred(t, "syö teijät!", 26.0, 160.0, 186.0, 220);
  }, 252, 110, 4, 1);
  max_with(g, words);
  return to_picture(g);
}

// ---------------------------------------------------------------- frame overlays

// A heavy bevelled frame with round inner corners, index 0 inside. Its opening reaches the
// strip's panel at the right and nearly the screen's foot, so that the third object, which
// spins round (233, 153), stays inside it.
constexpr double OPEN_X0 = 10.0, OPEN_Y0 = 10.0, OPEN_X1 = 285.0, OPEN_Y1 = 195.0, OPEN_RADIUS = 18.0;

IndexedImage make_ostava() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    const double ix = det::clamp(x, OPEN_X0 + OPEN_RADIUS, OPEN_X1 - OPEN_RADIUS);
    const double iy = det::clamp(y, OPEN_Y0 + OPEN_RADIUS, OPEN_Y1 - OPEN_RADIUS);
    const double dx = x - ix, dy = y - iy, d2 = dx * dx + dy * dy;
    if (d2 <= OPEN_RADIUS * OPEN_RADIUS) return 0.0;
    const double border = std::sqrt(d2) - OPEN_RADIUS;   // 0 at the opening, growing outwards
    double v = 120.0 - border * 6.0;
    if (border < 2.0) v = 230.0;                         // bright lip round the opening
    if (x < 3.0 || y < 3.0 || x > W - 3.0 || y > H - 3.0) v = 60.0;
    return det::clamp(v, 30.0, 255.0);
  });
  return to_picture(g);
}

// Bars at the top and bottom with rivets, and a thin rail at the left: the lift shaft.
IndexedImage make_ostava2() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    const double top = 18.0, bottom = H - 18.0;
    if (y < top || y > bottom) {
      const double t = y < top ? y / top : (H - y) / top;   // 0 at the screen edge
      double v = 50.0 + 110.0 * t;
      if (t > 0.85) v = 220.0;
      const double rx = x - 20.0 * det::floor(x / 20.0) - 10.0, ry = (y < top ? y : H - y) - 8.0;
      if (rx * rx + ry * ry < 6.0) v = 240.0;
      return v;
    }
    if (x > 8.0 && x < 14.0) return x < 10.0 ? 210.0 : 110.0;
    return 0.0;
  });
  return to_picture(g);
}

// A spiral stair seen from the top of its well, behind the last object: each turn further down
// is smaller and darker, its steps wedges with a lit nosing, the handrail a bright line on the
// inside of every turn, the bottom of the well dark.
IndexedImage make_4acidr() {
  Gray g(W, H);
  constexpr double OUTER = 150.0, SHRINK = 0.62, STEPS = 14.0;
  render(g, 3, [](double x, double y) {
    const double dx = x - 160.0, dy = (y - 100.0) * 1.2, r = std::sqrt(dx * dx + dy * dy);
    if (r < 1.0) return 1.0;
    // Turn number: 0 at the top, one more each time the radius shrinks by SHRINK; the angle
    // carries on through the turns, so the steps spiral down.
    const double depth = det::log(r / OUTER) / det::log(SHRINK);
    const double angle = det::atan2(dy, dx) / (2.0 * det::PI) + 0.5;   // 0..1
    const double along = depth + angle;                                // continuous down the spiral
    const double turn = det::floor(along), in_turn = along - turn;     // 0 outside, 1 at the rail
    const double step = in_turn < 0.62 ? det::floor(angle * STEPS) : -1.0;
    const double step_frac = angle * STEPS - det::floor(angle * STEPS);
    double v = 0.0;
    if (in_turn < 0.62) {
      v = 96.0 - 14.0 * (int(step) % 2);                                // treads
      if (step_frac < 0.08) v = 170.0;                                  // the lit nosing
      v *= 1.0 - 0.15 * in_turn;
    } else if (in_turn < 0.70) {
      v = 210.0;                                                        // the handrail
    } else {
      v = 26.0;                                                         // the well between turns
    }
    const double fall = det::exp(-0.55 * det::clamp(depth, 0.0, 20.0));  // further down is darker
    v = v * fall + 1.0;
    if (r > OUTER) v = 40.0 * (1.0 - det::smoothstep(OUTER, OUTER + 30.0, r)) + 1.0;   // the landing
    return v;
  });
  return to_picture(g);
}

// ---------------------------------------------------------------- environment textures

// Reflection maps: the pixel at (u, v) is what a mirror whose normal points there reflects,
// the centre (127, 127) facing the viewer, with a lamp behind the viewer as its highlight.
// The first reflects a town at dusk (a sky brightening to the horizon, blocks of lit windows
// along it, a paved square below), the second a room with a large window.
double reflection(bool second, double dx, double dy) {
  double r2 = dx * dx + dy * dy;
  if (r2 > 0.998) {   // past the rim: the rim's own reflection
    const double k = std::sqrt(0.998 / r2);
    dx *= k, dy *= k, r2 = 0.998;
  }
  const double nz = std::sqrt(1.0 - det::clamp(r2, 0.0, 1.0));
  // The view ray (0, 0, -1) reflected: R = d - 2 (d . n) n.
  const double rx = 2.0 * nz * dx, ry = 2.0 * nz * dy, rz = 2.0 * nz * nz - 1.0;
  const double up = -ry;                          // elevation: screen y grows downwards
  const double across = det::atan2(rx, rz) / det::PI;   // -1..1 round the viewer, 0 straight back
  double v;
  if (!second) {
    if (up >= 0.0) {
      v = 96.0 + 116.0 * det::pow(1.0 - up, 3.0);                            // sky
      // Blocks of flats along the horizon, of varied heights, with their lit windows.
      const double block = det::floor(across * 7.0);
      const double height = 0.16 + 0.07 * double((int(block + 7.0) * 7 + 3) % 5);
      if (up < height) {
        v = 48.0;
        const double wx = across * 21.0 - det::floor(across * 21.0), wy = up * 14.0 - det::floor(up * 14.0);
        if (wx > 0.2 && wx < 0.8 && wy > 0.25 && wy < 0.8) {
          const int cell = int(det::floor(across * 21.0) + 21.0) * 31 + int(det::floor(up * 14.0)) * 17;
          v = (cell % 3 == 0) ? 62.0 : 150.0 + 9.0 * double(cell % 7);
        }
      }
    } else {
      const double fx = rx / -ry, fz = rz / -ry;   // the square's paving, seen in perspective
      const bool seam = fx - det::floor(fx) < 0.06 || fz - det::floor(fz) < 0.06;
      v = 40.0 + 60.0 * det::pow(1.0 + up, 4.0) + (seam ? 30.0 * (1.0 + up) : 0.0);
    }
    if (up > -0.012 && up < 0.012) v = 200.0;      // the bright line of the horizon
  } else {
    v = 74.0 + 26.0 * det::clamp(up, -1.0, 1.0);   // walls, lighter towards the ceiling
    // The window: four panes by three, behind the viewer's left shoulder.
    const double wx = (across + 0.75) / 1.2, wy = (up + 0.25) / 0.9;
    if (wx > 0.0 && wx < 1.0 && wy > 0.0 && wy < 1.0) {
      const double px = wx * 4.0 - det::floor(wx * 4.0), py = wy * 3.0 - det::floor(wy * 3.0);
      v = (px < 0.08 || py < 0.08) ? 40.0 : 150.0 + 70.0 * wy;            // bars and panes of sky
    }
    if (up < -0.35) v = 30.0 + 30.0 * det::pow(1.0 + up, 2.0);             // the floor
  }
  // The lamp behind the viewer.
  const double lamp = (rx * rx + ry * ry + (rz - 1.0) * (rz - 1.0));
  v += (250.0 - v) * det::exp(-lamp / (second ? 0.05 : 0.03));
  return v;
}

IndexedImage make_texture(bool second) {
  Gray g(256, 256);
  render(g, 3, [&](double x, double y) {
    return det::clamp(reflection(second, (x - 127.5) / 128.0, (y - 127.5) / 128.0), 12.0, 246.0);
  });
  return to_picture(g);
}

}  // namespace

std::vector<NamedPicture> make_pictures() {
  return {
      {"vastela.pcx", card("vastela.pcx")},
      {"long_way.pcx", card("long_way.pcx")},
      {"2nd.pcx", card("2nd.pcx")},
      {"no_entry.pcx", make_no_entry()},
      {"minne.pcx", card("minne.pcx")},
      {"neljas.pcx", card("neljas.pcx")},
      {"sanotaan.pcx", card("sanotaan.pcx")},
      {"6th.pcx", card("6th.pcx")},
      {"one_step.pcx", card("one_step.pcx")},
      {"kirune.pcx", card("kirune.pcx")},
      {"dolpha.pcx", card("dolpha.pcx")},
      {"brenta.pcx", card("brenta.pcx")},
      {"sakom.pcx", card("sakom.pcx")},
      {"greets.pcx", card("greets.pcx")},
      {"vasttitl.pcx", make_vasttitl()},
      {"varko.pcx", make_varko()},
      {"ostava.pcx", make_ostava()},
      {"ostava2.pcx", make_ostava2()},
      {"4acidr.pcx", make_4acidr()},
      {"f1.pcx", make_f1()},
      {"title.pcx", make_title()},
      {"tausta.pcx", make_tausta()},
      {"kerrokst.pcx", make_kerrokst()},
      {"zoom_1.pcx", make_zoom(1)},
      {"zoom_2.pcx", make_zoom(2)},
      {"zoom_3.pcx", make_zoom(3)},
      {"texture.pcx", make_texture(false)},
      {"texture1.pcx", make_texture(true)},
  };
}
