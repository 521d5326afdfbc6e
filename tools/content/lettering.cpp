#include "content/lettering.h"

#include <algorithm>

#include "content/text.h"
#include "tool/error.h"

namespace {

constexpr int W = 320, H = 200;
constexpr double CAP = 0.75;   // the letters' height above the baseline, as a share of px

double left_of(const TextLine& line) {
  const double width = text_width(line.text, line.px, line.tracking);
  return line.align == Align::left ? line.x : line.align == Align::centre ? line.x - width / 2.0 : line.x - width;
}

// The line's coverage, 0..255, thickened by `bold`.
Gray coverage(const TextLine& line, int bold, int width = W, int height = H, int offset = 0) {
  Gray g(width, height);
  draw_text(g, line.text, line.px, left_of(line) + offset, line.baseline + offset, 255, line.tracking);
  embolden(g, bold);
  return g;
}

}  // namespace

InkBox ink_box(const TextLine& line, int grow) {
  // Drawn with a margin all round, so that letters past the screen's edge are counted too.
  constexpr int M = 120;
  const Gray g = coverage(line, grow, W + 2 * M, H + 2 * M, M);
  InkBox b{W + 2 * M, H + 2 * M, -1, -1};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y) > 0) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x + 1), b.y1 = std::max(b.y1, y + 1);
  if (b.x1 < 0) return {};
  return {b.x0 - M, b.y0 - M, b.x1 - M, b.y1 - M};
}

Gray draw_card(const CardLayout& card) {
  const Face& f = card.face;
  Gray lit(W, H), shape(W, H), backdrop(W, H);
  for (const TextLine& line : card.lines) {
    const Gray cov = coverage(line, f.bold);
    if (line.backdrop) {
      for (size_t i = 0; i < cov.v.size(); ++i) backdrop.v[i] = std::max(backdrop.v[i], cov.v[i] * line.value / 255);
      continue;
    }
    // The fill grows from top_percent of the value at the letters' tops to the value at the baseline.
    const double top = line.baseline - CAP * line.px;
    for (int y = 0; y < H; ++y) {
      const double t = std::clamp((y - top) / (line.baseline - top), 0.0, 1.0);
      const int fill = int(line.value * (f.top_percent + (100 - f.top_percent) * t) / 100.0 + 0.5);
      for (int x = 0; x < W; ++x) {
        const int c = cov.at(x, y);
        if (!c) continue;
        lit.at(x, y) = std::max(lit.at(x, y), c * fill / 255);
        shape.at(x, y) = std::max(shape.at(x, y), c);
      }
    }
  }
  Gray out(W, H);
  if (f.rim > 0) {
    Gray rim = shape;
    embolden(rim, f.rim);
    for (size_t i = 0; i < out.v.size(); ++i) {
      if (rim.v[i] < 48) continue;
      // Antialiased edges blend from the rim's index to the fill.
      const int c = shape.v[i];
      const int fill = c ? lit.v[i] * 255 / c : 0;
      out.v[i] = (f.rim_value * (255 - c) + fill * c) / 255;
    }
  } else {
    for (size_t i = 0; i < out.v.size(); ++i) out.v[i] = lit.v[i];
  }
  if (f.halo_radius > 0) {
    Gray halo = shape;
    blur(halo, f.halo_radius);
    for (size_t i = 0; i < out.v.size(); ++i) {
      const int glow = std::min(halo.v[i] * f.halo_value / 128, f.halo_value);   // a stroke's blurred coverage is about half
      if (glow > out.v[i] && shape.v[i] < 128 && (f.rim == 0 || out.v[i] == 0)) out.v[i] = glow;
    }
  }
  if (f.plate_value > 0)
    for (const TextLine& line : card.lines) {
      const InkBox b = ink_box(line, f.bold + f.rim);
      for (int y = std::max(0, b.y0 - f.plate_margin); y < std::min(H, b.y1 + f.plate_margin); ++y)
        for (int x = std::max(0, b.x0 - f.plate_margin); x < std::min(W, b.x1 + f.plate_margin); ++x)
          out.at(x, y) = std::max(out.at(x, y), f.plate_value);
    }
  // A large figure behind the words, kept off them by a dark moat so that both read.
  Gray moat = shape;
  embolden(moat, f.rim + 4);
  for (size_t i = 0; i < out.v.size(); ++i) {
    const int b = backdrop.v[i] * (255 - moat.v[i]) / 255;
    if (b > out.v[i]) out.v[i] = b;
  }
  return out;
}

const CardLayout& card_layout(const std::string& picture) {
  for (const CardLayout& c : card_layouts())
    if (c.picture == picture) return c;
  throw ToolError("no card layout for " + picture);
}
