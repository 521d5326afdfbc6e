// Measurements on the frames of a headless run (its --dump-frames records and its trace): how
// legible a text card is on the screen, frame by frame.
#pragma once
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tool/image.h"

namespace frames {

inline constexpr int W = 320, H = 200;
inline constexpr size_t FRAME_BYTES = 64000, TABLE_BYTES = 768, RECORD_BYTES = FRAME_BYTES + TABLE_BYTES;

// Position * 64 + row of every presented frame: the last "S position row" line before each "P".
inline std::vector<int> frame_rows(const std::string& trace) {
  std::vector<int> out;
  std::istringstream lines(trace);
  std::string line;
  int at = 0;
  while (std::getline(lines, line)) {
    int position = 0, row = 0;
    if (std::sscanf(line.c_str(), "S %d %d", &position, &row) == 2) at = position * 64 + row;
    else if (line.rfind("P ", 0) == 0) out.push_back(at);
  }
  return out;
}

// The music position of every presented frame.
inline std::vector<int> frame_positions(const std::string& trace) {
  std::vector<int> out = frame_rows(trace);
  for (int& at : out) at /= 64;
  return out;
}

// A card's lettering: the pixels at or above `threshold` in the picture (the letters, not their
// halo), and the box around them with a margin.
struct Card {
  std::string name;
  std::set<int> positions;   // where its scenes show it
  std::vector<uint8_t> text;
  int x0 = W, y0 = H, x1 = 0, y1 = 0;   // [x0, x1) x [y0, y1)
};

inline Card card(const std::string& name, const IndexedImage& picture, int threshold, std::set<int> positions,
                 int margin = 3) {
  Card c{name, std::move(positions), std::vector<uint8_t>(FRAME_BYTES, 0)};
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (picture.at(x, y) >= threshold) {
        c.text[size_t(y) * W + x] = 1;
        c.x0 = std::min(c.x0, x), c.y0 = std::min(c.y0, y);
        c.x1 = std::max(c.x1, x + 1), c.y1 = std::max(c.y1, y + 1);
      }
  c.x0 = std::max(0, c.x0 - margin), c.y0 = std::max(0, c.y0 - margin);
  c.x1 = std::min(W, c.x1 + margin), c.y1 = std::min(H, c.y1 + margin);
  return c;
}

// Brightness 0..1 of every index under a colour table of 6-bit components.
inline std::vector<double> brightness(const uint8_t* table) {
  std::vector<double> out(256);
  for (int i = 0; i < 256; ++i)
    out[size_t(i)] = (0.30 * table[3 * i] + 0.59 * table[3 * i + 1] + 0.11 * table[3 * i + 2]) / 63.0;
  return out;
}

// The mean brightness of the text's own pixels less that of the other pixels of its box.
inline double contrast(const uint8_t* frame, const std::vector<double>& light, const Card& c) {
  double text = 0.0, around = 0.0;
  int n_text = 0, n_around = 0;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      const size_t i = size_t(y) * W + x;
      if (c.text[i]) text += light[frame[i]], ++n_text;
      else around += light[frame[i]], ++n_around;
    }
  if (!n_text || !n_around) return 0.0;
  const double d = text / n_text - around / n_around;
  return d < 0 ? -d : d;
}

// The longest run of consecutive frames with a contrast above `limit`.
inline int longest_run(const std::vector<double>& contrasts, double limit) {
  int best = 0, run = 0;
  for (double c : contrasts) {
    run = c > limit ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

}  // namespace frames
