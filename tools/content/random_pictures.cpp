// Seeded pictures: layers of shapes, ramps, stripes and noise over the whole index range, with
// areas of index 0 (transparent in overlays) and 255 (saturated sums, the floor strip's
// transparent value and its window in the strip background), each under a palette of its own.
#include <algorithm>
#include <string>

#include "content/random_content.h"
#include "tool/pcx_file.h"

namespace {

// The value a layer paints with: mostly the two special indices or a narrow band of others.
struct Ink {
  int kind;   // 0: index 0, 1: index 255, 2: one value, 3: a band with noise, 4: anything
  int base, spread;
};

Ink random_ink(Rng& rng) {
  const int k = rng.range(0, 9);
  Ink ink{k < 2 ? 0 : k < 4 ? 1 : k < 6 ? 2 : k < 9 ? 3 : 4, rng.range(0, 255), rng.range(1, 64)};
  return ink;
}

int paint(const Ink& ink, Rng& rng) {
  switch (ink.kind) {
    case 0: return 0;
    case 1: return 255;
    case 2: return ink.base;
    case 3: return std::clamp(ink.base + rng.range(-ink.spread, ink.spread), 0, 255);
    default: return rng.byte();
  }
}

void put(IndexedImage& img, int x, int y, int v) {
  if (x >= 0 && y >= 0 && x < img.width && y < img.height) img.at(x, y) = uint8_t(v);
}

int64_t edge(int ax, int ay, int bx, int by, int px, int py) {
  return int64_t(bx - ax) * (py - ay) - int64_t(by - ay) * (px - ax);
}

// One layer over part of the picture.
void draw_layer(IndexedImage& img, Rng& rng) {
  const int w = img.width, h = img.height;
  const Ink ink = random_ink(rng);
  const int shape = rng.range(0, 7);
  const int x0 = rng.range(-w / 4, w), y0 = rng.range(-h / 4, h);
  const int x1 = x0 + rng.range(1, w), y1 = y0 + rng.range(1, h);
  switch (shape) {
    case 0:   // rectangle
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) put(img, x, y, paint(ink, rng));
      break;
    case 1: {   // disc or ring
      const int r = rng.range(2, std::max(w, h) / 2), inner = rng.chance(40) ? rng.range(0, r - 1) : -1;
      for (int y = y0 - r; y <= y0 + r; ++y)
        for (int x = x0 - r; x <= x0 + r; ++x) {
          const int d = (x - x0) * (x - x0) + (y - y0) * (y - y0);
          if (d <= r * r && (inner < 0 || d > inner * inner)) put(img, x, y, paint(ink, rng));
        }
      break;
    }
    case 2: {   // triangle, either winding
      const int ax = rng.range(-20, w + 20), ay = rng.range(-20, h + 20), bx = rng.range(-20, w + 20),
                by = rng.range(-20, h + 20), cx = rng.range(-20, w + 20), cy = rng.range(-20, h + 20);
      const int64_t area = edge(ax, ay, bx, by, cx, cy);
      if (area == 0) break;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int64_t e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y), e2 = edge(cx, cy, ax, ay, x, y);
          if ((area > 0 && e0 >= 0 && e1 >= 0 && e2 >= 0) || (area < 0 && e0 <= 0 && e1 <= 0 && e2 <= 0))
            put(img, x, y, paint(ink, rng));
        }
      break;
    }
    case 3: {   // linear ramp across a band of indices, any direction
      const int dx = rng.range(-8, 8), dy = rng.range(-8, 8), from = rng.byte(), to = rng.byte();
      const int span = std::max(1, std::abs(dx) * w + std::abs(dy) * h);
      for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
          const int t = ((dx * x + dy * y) % span + span) % span;
          put(img, x, y, from + (to - from) * t / span);
        }
      break;
    }
    case 4: {   // radial ramp
      const int from = rng.byte(), to = rng.byte(), r = rng.range(8, 400);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int d = ((x - x0) * (x - x0) + (y - y0) * (y - y0)) / r;
          put(img, x, y, from + (to - from) * (d % 256) / 255);
        }
      break;
    }
    case 5: {   // stripes or checks of two inks
      const Ink other = random_ink(rng);
      const int a = rng.range(0, 3), b = rng.range(0, 3), period = rng.range(1, 24);
      for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
          const bool on = a + b == 0 ? ((x / period) ^ (y / period)) & 1 : ((a * x + b * y) / period) & 1;
          put(img, x, y, paint(on ? ink : other, rng));
        }
      break;
    }
    case 6: {   // sparse specks
      const int count = rng.range(1, w * h / 8);
      for (int i = 0; i < count; ++i) {
        const int x = rng.range(0, w - 1), y = rng.range(0, h - 1);
        put(img, x, y, paint(ink, rng));
      }
      break;
    }
    default: {   // runs of one value along rows, of random lengths (long and short PCX runs)
      for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
        for (int x = 0; x < w;) {
          const int v = paint(ink, rng), len = rng.range(1, 90);
          for (int i = 0; i < len && x < w; ++i, ++x) put(img, x, y, v);
        }
      break;
    }
  }
}

Palette8 random_palette(Rng& rng) {
  Palette8 p{};
  const int style = rng.range(0, 3);
  if (style == 0) {   // every byte anything, the low two bits included
    for (uint8_t& c : p) c = rng.byte();
  } else if (style == 3) {   // a few flat bands
    int i = 0;
    while (i < 256) {
      const int len = rng.range(1, 40);
      const uint8_t r = rng.byte(), g = rng.byte(), b = rng.byte();
      for (int k = 0; k < len && i < 256; ++k, ++i) {
        p[3 * i] = r;
        p[3 * i + 1] = g;
        p[3 * i + 2] = b;
      }
    }
  } else {   // ramps between random keys; style 2 runs from light to dark
    int index = 0;
    uint8_t from[3];
    for (uint8_t& c : from) c = style == 2 ? uint8_t(255 - rng.range(0, 20)) : rng.byte();
    while (index < 256) {
      const int len = rng.range(8, 90);
      uint8_t to[3];
      for (uint8_t& c : to) c = rng.byte();
      for (int k = 0; k < len && index < 256; ++k, ++index)
        for (int j = 0; j < 3; ++j) p[3 * index + j] = uint8_t(from[j] + (to[j] - from[j]) * k / len);
      std::copy(to, to + 3, from);
    }
  }
  return p;
}

IndexedImage random_picture(Rng& rng, int w, int h) {
  IndexedImage img(w, h);
  const Ink background = random_ink(rng);
  for (uint8_t& v : img.pixels) v = uint8_t(paint(background, rng));
  const int layers = rng.range(2, 14);
  for (int i = 0; i < layers; ++i) draw_layer(img, rng);
  img.palette = random_palette(rng);
  return img;
}

// The strip background: bands of 255 (where the strip shows through) and of other values in
// columns 290..319, and 255 elsewhere too.
void add_strip_window(IndexedImage& img, Rng& rng) {
  for (int y = 0; y < img.height;) {
    const int len = rng.range(1, 40), v = rng.chance(60) ? 255 : rng.range(0, 254);
    const bool ragged = rng.chance(30);
    for (int k = 0; k < len && y < img.height; ++k, ++y)
      for (int x = 290; x < 320; ++x) img.at(x, y) = uint8_t(ragged && rng.chance(20) ? rng.byte() : v);
  }
}

}  // namespace

std::vector<NamedPicture> make_random_pictures(uint64_t seed) {
  Rng rng(seed, STREAM_PICTURES);
  static const char* const full[] = {"vastela",  "long_way", "2nd",    "no_entry", "minne",  "neljas", "sanotaan",
                                     "6th",      "one_step", "kirune", "dolpha",   "brenta", "sakom",  "greets",
                                     "vasttitl", "varko",    "ostava", "ostava2",  "4acidr", "f1"};
  std::vector<NamedPicture> out;
  for (const char* name : full) out.push_back({std::string(name) + ".pcx", random_picture(rng, 320, 200)});
  out.push_back({"title.pcx", random_picture(rng, 320, 81)});
  IndexedImage tausta = random_picture(rng, 320, 200);
  add_strip_window(tausta, rng);
  out.push_back({"tausta.pcx", tausta});
  out.push_back({"kerrokst.pcx", random_picture(rng, 30, 200)});
  for (const char* name : {"zoom_1", "zoom_2", "zoom_3"}) out.push_back({std::string(name) + ".pcx", random_picture(rng, 320, 200)});
  for (const char* name : {"texture", "texture1"}) out.push_back({std::string(name) + ".pcx", random_picture(rng, 256, 256)});
  return out;
}

std::vector<uint8_t> encode_random_pcx(const IndexedImage& image, Rng& rng) {
  std::vector<uint8_t> canonical = encode_pcx(image);
  if (rng.chance(25)) return canonical;
  // The loader reads no header field, decodes one stream of runs for the whole picture and takes
  // the palette from the entry's last 768 bytes; everything else may vary.
  std::vector<uint8_t> out(canonical.begin(), canonical.begin() + 128);
  if (rng.chance(50))
    for (uint8_t& b : out) b = rng.byte();
  const std::vector<uint8_t>& px = image.pixels;
  const int long_runs = rng.range(0, 2);   // 0: short runs, 1: up to 63, 2: mixed
  for (size_t i = 0; i < px.size();) {
    if (rng.chance(1)) {   // a run of length 0: two bytes, no pixel
      out.push_back(0xC0);
      out.push_back(rng.byte());
    }
    size_t run = 1;
    const size_t cap = long_runs == 0 ? size_t(rng.range(1, 8)) : long_runs == 1 ? 63 : size_t(rng.range(1, 63));
    while (i + run < px.size() && run < cap && px[i + run] == px[i]) ++run;   // runs cross scan lines
    const bool last = i + run == px.size();
    if (run == 1 && px[i] < 0xC0 && !rng.chance(5)) {
      out.push_back(px[i]);
    } else {
      // The picture's last run may claim more copies than fit; the loader cuts it at the size.
      const size_t count = last && rng.chance(50) ? size_t(rng.range(int(run), 63)) : run;
      out.push_back(uint8_t(0xC0 | count));
      out.push_back(px[i]);
    }
    i += run;
  }
  // Data after the picture (never decoded), the palette marker (not read) and the palette.
  const int extra = rng.chance(50) ? rng.range(1, 300) : 0;
  for (int k = 0; k < extra; ++k) out.push_back(rng.byte());
  out.push_back(rng.chance(50) ? 0x0C : rng.byte());
  out.insert(out.end(), canonical.end() - 768, canonical.end());
  return out;
}
