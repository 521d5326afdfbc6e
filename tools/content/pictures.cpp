// The full-screen pictures, the title, the floor strip and the two environment textures.
#include <cmath>
#include <cstdint>
#include <functional>

#include "content/canvas.h"
#include "content/content.h"
#include "content/detmath.h"
#include "content/text.h"

namespace {

constexpr int W = 320, H = 200;
constexpr int STRIP_X = 290;        // the floor strip's columns 290..319
constexpr double TEXT_CENTRE = 145; // centre of the area left of the strip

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

// Lettering with a soft halo, on index 0, for the pictures that are added or laid over a scene.
Gray text_card(const std::function<void(Gray&)>& draw, int value = 235, int halo = 70, int radius = 3) {
  return glowing_text_layer(W, H, draw, value, halo, radius);
}

void fill_rect(Gray& g, int x0, int y0, int x1, int y1, int value) {
  for (int y = clampi(y0, 0, g.height); y < clampi(y1, 0, g.height); ++y)
    for (int x = clampi(x0, 0, g.width); x < clampi(x1, 0, g.width); ++x) g.at(x, y) = value;
}

// ---------------------------------------------------------------- the title sequence

// A house of seven floors at night, centred on the screen, the moon up to its right in the open sky.
constexpr double MOON_X = 250.0, MOON_Y = 40.0;

IndexedImage make_f1() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    double v = 8.0 + 34.0 * det::clamp(y / 150.0, 0.0, 1.0);                       // sky
    const double mx = x - MOON_X, my = y - MOON_Y, r2 = mx * mx + my * my;
    v += 110.0 * det::exp(-r2 / (2.0 * 40.0 * 40.0));                               // moon glow
    if (r2 < 18.0 * 18.0) v = 235.0 - 40.0 * (r2 / (18.0 * 18.0));                  // moon
    const double dx = x - 160.0;
    if (y >= 147.0) v = 30.0 - 14.0 * det::clamp((y - 147.0) / 53.0, 0.0, 1.0);      // ground
    // Roof: a gable from y 38 to the top floor at 56.
    const double half = 52.0 - (56.0 - y) * 2.6;
    if (y >= 38.0 && y < 56.0 && dx > -half && dx < half) v = 46.0 + (y - 38.0);
    if (y >= 56.0 && y < 147.0 && dx > -48.0 && dx < 48.0) {
      v = 58.0 - dx * 0.12;                                                         // facade
      const int floor_no = int((y - 56.0) / 13.0);                                  // 0 = seventh
      const double fy = y - 56.0 - floor_no * 13.0;
      const int column = int((dx + 48.0) / 19.2);
      const double fx = dx + 48.0 - column * 19.2;
      if (fy > 3.0 && fy < 10.0 && fx > 4.6 && fx < 14.6) {
        const int lit = (floor_no * 7 + column * 3) % 5;
        v = lit == 0 ? 34.0 : 170.0 + lit * 18.0;
        if (floor_no == 3 && column == 2) v = 255.0;                                // the centre
      }
      if (floor_no == 6 && dx > -7.0 && dx < 7.0 && fy > 2.0) v = 215.0;            // the door
    }
    return v;
  });
  Lcg lcg{7};
  for (int i = 0; i < 90; ++i) {
    const int x = lcg.below(W), y = lcg.below(120);
    const int mx = x - int(MOON_X), my = y - int(MOON_Y), dx = x - 160;
    if (mx * mx + my * my < 50 * 50 || (y > 36 && dx > -60 && dx < 60)) continue;
    g.at(x, y) = 120 + lcg.below(100);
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

// The floor indicator, 30 x 200: floors 7 at the top to 1, 27 rows each, 255 transparent.
IndexedImage make_kerrokst() {
  Gray marks(30, 200);
  for (int k = 0; k < 7; ++k) {
    const int top = 11 + 27 * k;
    const std::string number(1, char('7' - k));
    draw_text_centred(marks, number, 21.0, 15.0, top + 20.0, 255);
    for (int x = 5; x < 25; ++x) marks.at(x, top + 26) = 150;   // the line under each floor
  }
  // An arrow pointing up in the top rows: the lift is going up.
  for (int y = 2; y < 9; ++y)
    for (int x = 0; x < 30; ++x) {
      const int d = x - 15 < 0 ? 15 - x : x - 15;
      if (d <= (y - 2)) marks.at(x, y) = 230;
    }
  Gray g(30, 200, 255);
  for (size_t i = 0; i < g.v.size(); ++i) g.v[i] = 255 - marks.v[i] * (255 - 40) / 255;
  return to_picture(g);
}

// ---------------------------------------------------------------- text cards

// The cards of the first object's scenes are added and then blurred every frame, so their
// lettering is large, thickened and kept clear of the rising object and the title's remains.
Gray dissolving_card(const std::function<void(Gray&)>& draw) { return glowing_text_layer(W, H, draw, 255, 60, 4, 3); }

constexpr double TRACK = 4.0;   // letters of the dissolving cards stand apart, so that the blur joins them later

IndexedImage make_vastela() {
  // Above the object, clear of the band of windows the title leaves from row 80 down.
  return to_picture(dissolving_card([](Gray& g) {
    draw_text_centred(g, "talo, jossa on", fit_text("talo, jossa on", 40.0, 268.0, TRACK), TEXT_CENTRE, 38.0, 255, TRACK);
    draw_text_centred(g, "seitsemän kerrosta", fit_text("seitsemän kerrosta", 36.0, 268.0, TRACK), TEXT_CENTRE, 74.0, 255,
                      TRACK);
  }));
}

IndexedImage make_long_way() {
  return to_picture(dissolving_card([](Gray& g) {
    draw_text_centred(g, "a long way", fit_text("a long way", 60.0, 268.0, TRACK), TEXT_CENTRE, 58.0, 255, TRACK);
    draw_text_right(g, "up", 50.0, 282.0, 116.0, 255, TRACK);
  }));
}

IndexedImage make_2nd() {
  // The object comes to rest in the middle: the words go to its left and below it.
  return to_picture(dissolving_card([](Gray& g) {
    draw_text(g, "2nd", 64.0, 8.0, 112.0, 255, TRACK);
    draw_text(g, "floor", 40.0, 8.0, 156.0, 255, TRACK);
    draw_text_right(g, "toinen kerros", 24.0, 282.0, 194.0, 255, TRACK);
  }));
}

IndexedImage make_no_entry() {
  Gray sign(W, H);
  render(sign, 3, [](double x, double y) {
    const double dx = x - 44.0, dy = y - 46.0, r2 = dx * dx + dy * dy;
    if (r2 > 36.0 * 36.0) return 0.0;
    if (dx > -24.0 && dx < 24.0 && dy > -7.0 && dy < 7.0) return 250.0;   // the bar
    return r2 > 30.0 * 30.0 ? 255.0 : 150.0;
  });
  Gray g = dissolving_card([](Gray& t) {
    draw_text(t, "NO", 52.0, 8.0, 142.0, 255, TRACK);
    draw_text(t, "ENTRY", fit_text("ENTRY", 44.0, 270.0, TRACK), 8.0, 192.0, 255, TRACK);
    // Beside the sign, not over it.
    draw_text_right(t, "pääsy kielletty", fit_text("pääsy kielletty", 22.0, 186.0, TRACK), 282.0, 30.0, 255, TRACK);
  });
  max_with(g, sign);
  return to_picture(g);
}

IndexedImage make_minne() {
  return to_picture(text_card([](Gray& g) {
    draw_text_centred(g, "minne?", 70.0, TEXT_CENTRE, 118.0);
    draw_text_centred(g, "where to?", 18.0, TEXT_CENTRE, 150.0, 190);
  }, 230, 60, 4));
}

IndexedImage make_neljas() {
  // A large "4" behind the word, with a dark moat round the letters so that both read.
  auto words = [](Gray& t) {
    draw_text_centred(t, "neljäs", 58.0, TEXT_CENTRE, 104.0);
    draw_text_centred(t, "kerros", 24.0, TEXT_CENTRE, 136.0, 200);
  };
  Gray four(W, H);
  draw_text_centred(four, "4", 210.0, TEXT_CENTRE, 178.0, 255);
  Gray moat(W, H);
  words(moat);
  embolden(moat, 4);
  for (size_t i = 0; i < four.v.size(); ++i) four.v[i] = four.v[i] * (255 - moat.v[i]) / 255;
  Gray g = text_card(words);
  max_with(g, four, 120);
  return to_picture(g);
}

IndexedImage make_6th() {
  return to_picture(text_card([](Gray& g) {
    draw_text(g, "6th", 70.0, 16.0, 74.0);
    draw_text(g, "kuudes kerros", 18.0, 20.0, 100.0, 200);
  }));
}

// Letters with a thin dark rim (index 6) instead of a glow, which keeps them legible over
// whatever moves under them; shape is the lettering at full value, from which the rim is made.
Gray with_dark_rim(const Gray& letters, Gray shape) {
  blur(shape, 2, 2);
  Gray g(letters.width, letters.height);
  for (size_t i = 0; i < g.v.size(); ++i) g.v[i] = letters.v[i] > 24 ? letters.v[i] : (shape.v[i] > 8 ? 6 : 0);
  return g;
}

IndexedImage make_one_step() {
  // Laid over the object, then added frame after frame while it smears downwards.
  auto draw = [](Gray& g, int value) {
    draw_text_centred(g, "one step", 44.0, TEXT_CENTRE, 52.0, value);
    draw_text_centred(g, "at a time", 32.0, TEXT_CENTRE, 178.0, value);
  };
  Gray letters(W, H), shape(W, H);
  draw(letters, 190);
  draw(shape, 255);
  return to_picture(with_dark_rim(letters, shape));
}

// The four credits in the opening of the frame that lies over them in the third object's first
// scene: two side by side at the top, two down the left, clear of the object at the bottom right.
// Their union is the whole list.
IndexedImage make_credit(int slot, const std::string& name, const std::string& role) {
  const bool right = slot == 1;
  const double baseline = slot < 2 ? 68.0 : 68.0 + 54.0 * (slot - 1);
  Gray letters(W, H);
  auto draw = [&](Gray& t, int name_value, int role_value) {
    if (right) {
      draw_text_right(t, name, 32.0, 276.0, baseline, name_value);
      draw_text_right(t, role, 16.0, 274.0, baseline - 32.0, role_value);
    } else {
      draw_text(t, name, 32.0, 26.0, baseline, name_value);
      draw_text(t, role, 16.0, 29.0, baseline - 32.0, role_value);
    }
  };
  draw(letters, 255, 200);
  Gray shape(W, H);
  draw(shape, 255, 255);
  return to_picture(with_dark_rim(letters, shape));
}

// The greetings down the left; "sanotaan vaikka näin." takes the top right beside them, and the
// object the bottom right.
IndexedImage make_greets() {
  return to_picture(text_card([](Gray& g) {
    draw_text(g, "terveiset", fit_text("terveiset", 28.0, 118.0), 20.0, 44.0);
    const char* lines[] = {"talonmiehelle", "naapureille", "hissin korjaajalle", "portaiden kiipeäjille",
                           "kaikille seitsemälle", "kerrokselle"};
    for (int i = 0; i < 6; ++i) {
      const double width = i < 2 ? 112.0 : 138.0;   // the first two pass under "sanotaan"
      draw_text(g, lines[i], fit_text(lines[i], 17.0, width), 24.0, 70.0 + 22.0 * i);
    }
  }, 255, 40, 2));
}

IndexedImage make_sanotaan() {
  return to_picture(text_card([](Gray& g) {
    draw_text_right(g, "sanotaan", fit_text("sanotaan", 36.0, 126.0), 280.0, 42.0);
    draw_text_right(g, "vaikka", 24.0, 280.0, 68.0, 215);
    draw_text_right(g, "näin.", 24.0, 280.0, 92.0, 215);
  }));
}

// ---------------------------------------------------------------- title card and finale

IndexedImage make_vasttitl() {
  Gray g(W, H);
  render(g, 2, [](double, double y) { return 10.0 + 22.0 * (y / 200.0); });
  for (int k = 0; k < 7; ++k) fill_rect(g, 20, 34 + 20 * k, 300, 35 + 20 * k, 40 + 6 * k);   // seven floors
  Gray title = text_card([](Gray& t) {
    draw_text_centred(t, "KERROSTALO", fit_text("KERROSTALO", 60.0, 290.0), 160.0, 112.0);
    draw_text_centred(t, "seitsemän kerrosta, yksi hissi", 14.0, 160.0, 148.0, 200);
  }, 250, 90, 4);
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
  Gray words = text_card([](Gray& t) {
    draw_text_centred(t, "VaRKO", 84.0, 160.0, 150.0);
    draw_text_centred(t, "syö teijät!", 26.0, 160.0, 186.0, 220);
  }, 252, 110, 4);
  max_with(g, words);
  return to_picture(g);
}

// ---------------------------------------------------------------- frame overlays

// A heavy bevelled frame with round inner corners, index 0 inside.
IndexedImage make_ostava() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    const double inset = 12.0, radius = 22.0;
    const double ix = det::clamp(x, inset + radius, W - inset - radius);
    const double iy = det::clamp(y, inset + radius, H - inset - radius);
    const double dx = x - ix, dy = y - iy, d2 = dx * dx + dy * dy;
    const double edge = d2 > radius * radius ? 0.0 : radius - std::sqrt(d2);   // depth inside the opening
    if (edge > 0.0) return 0.0;
    const double border = std::sqrt(d2) - radius;   // 0 at the opening, growing outwards
    double v = 120.0 - border * 5.0;
    if (border < 2.0) v = 230.0;                   // bright lip round the opening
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

// Soft concentric rings round the centre, behind the last object.
IndexedImage make_4acidr() {
  Gray g(W, H);
  render(g, 3, [](double x, double y) {
    const double dx = x - 160.0, dy = (y - 100.0) * 1.2, r = std::sqrt(dx * dx + dy * dy);
    if (r > 150.0) return 0.0;
    const double fade = 1.0 - det::smoothstep(110.0, 150.0, r);
    const double ring = 0.5 + 0.5 * det::cos(r / 7.0);
    return (14.0 + 70.0 * ring) * fade * det::smoothstep(0.0, 30.0, r) + 1.0;
  });
  return to_picture(g);
}

// ---------------------------------------------------------------- environment textures

// The centre (127, 127) faces the viewer: a bright highlight there, a dimmer body towards the
// edge and a second ring of light near the rim, as a polished surface reflects.
IndexedImage make_texture(bool second) {
  Gray g(256, 256);
  render(g, 3, [&](double x, double y) {
    const double dx = (x - 127.5) / 128.0, dy = (y - 127.5) / 128.0;
    const double r = std::sqrt(dx * dx + dy * dy);
    double v;
    if (!second) {
      // The terms add up to 255 at most, so the highlight is a gradient, not a flat white disc.
      v = 108.0 * det::exp(-(r * r) / (2.0 * 0.14 * 0.14)) + 112.0 * (1.0 - det::clamp(r, 0.0, 1.0)) +
          80.0 * det::exp(-((r - 0.8) * (r - 0.8)) / (2.0 * 0.05 * 0.05)) + 16.0;
      v += 22.0 * det::smoothstep(0.02, -0.02, dy) * (1.0 - r);   // a faint horizon
    } else {
      v = 200.0 * det::exp(-(r * r) / (2.0 * 0.2 * 0.2)) +
          170.0 * det::exp(-((r - 0.68) * (r - 0.68)) / (2.0 * 0.1 * 0.1)) + 30.0 * (1.0 - det::clamp(r, 0.0, 1.0)) + 20.0;
    }
    return det::clamp(v, 12.0, 255.0);
  });
  return to_picture(g);
}

}  // namespace

std::vector<NamedPicture> make_pictures() {
  return {
      {"vastela.pcx", make_vastela()},
      {"long_way.pcx", make_long_way()},
      {"2nd.pcx", make_2nd()},
      {"no_entry.pcx", make_no_entry()},
      {"minne.pcx", make_minne()},
      {"neljas.pcx", make_neljas()},
      {"sanotaan.pcx", make_sanotaan()},
      {"6th.pcx", make_6th()},
      {"one_step.pcx", make_one_step()},
      {"kirune.pcx", make_credit(0, "kirune", "koodi")},
      {"dolpha.pcx", make_credit(1, "dolpha", "grafiikka")},
      {"brenta.pcx", make_credit(2, "brenta", "musiikki")},
      {"sakom.pcx", make_credit(3, "sakom", "mallit")},
      {"greets.pcx", make_greets()},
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
