// The cards' lettering: where each line of text goes (the layout the pictures are drawn from and
// the tests measure) and the display face it is drawn in.
#pragma once
#include <string>
#include <vector>

#include "content/canvas.h"

enum class Align { left, centre, right };

struct TextLine {
  std::string text;
  double px = 0;            // the font's pixel height
  double x = 0;             // the left end, centre or right end, as `align` says
  double baseline = 0;
  Align align = Align::left;
  double tracking = 0;
  int value = 255;          // the index at the letters' foot
  bool backdrop = false;    // a large figure behind the card's other lines, which may overlap them
};

// How a card's letters are drawn: strokes thickened by `bold` pixels; a fill that runs from
// `top_value` of the line's value at the letters' tops to the full value at the baseline; a rim
// `rim` pixels wide at index `rim_value` round every stroke (a dark edge over bright pictures
// and a backing where a card is laid over a scene); then a soft halo of `halo_radius`; and
// under it all a plate at `plate_value` reaching `plate_margin` pixels past each line, which
// hides what moves under a card laid over a scene.
struct Face {
  int bold = 1;
  int top_percent = 100;
  int rim = 0, rim_value = 0;
  int halo_value = 0, halo_radius = 0;
  int plate_value = 0, plate_margin = 0;
};

struct CardLayout {
  std::string picture;
  Face face;
  bool beside_strip = true;   // shown with the floor strip and the frame: kept inside columns 4..285, rows 4..195
  std::vector<TextLine> lines;
};

// [x0, x1) x [y0, y1) in screen pixels.
struct InkBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool meets(const InkBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// The box of the pixels a line's letters cover once thickened by `grow` pixels (bold and rim).
InkBox ink_box(const TextLine& line, int grow);
// The lines of a card as the face draws them, on index 0, 320 x 200.
Gray draw_card(const CardLayout& card);
// The layouts of every text card, by picture name.
const std::vector<CardLayout>& card_layouts();
const CardLayout& card_layout(const std::string& picture);
