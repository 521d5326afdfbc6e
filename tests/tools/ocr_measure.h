// Reading frames with an OCR engine (tesseract): crops of presented frames written as
// greyscale pictures, and whether the text read holds a card's words.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "frame_measure.h"

namespace ocr {

struct Crop {
  int x = 0, y = 0, w = frames::W, h = frames::H;
};

// The crop in brightness, stretched to black..white, dark letters on light (the crop is turned
// over when it is mostly dark), scaled by `scale` and set in a light margin: the engine reads
// such pictures best. Written as a binary PGM.
inline bool write_crop(const std::string& path, const uint8_t* frame, const std::vector<double>& light, const Crop& c,
                       double scale) {
  double lo = 1.0, hi = 0.0, sum = 0.0;
  for (int y = c.y; y < c.y + c.h; ++y)
    for (int x = c.x; x < c.x + c.w; ++x) {
      const double l = light[frame[y * frames::W + x]];
      lo = std::min(lo, l), hi = std::max(hi, l), sum += l;
    }
  const double span = hi - lo > 1e-6 ? hi - lo : 1.0;
  const bool turn = (sum / (c.w * c.h) - lo) / span < 0.5;
  constexpr int MARGIN = 64;
  const int w = std::max(1, int(c.w * scale)), h = std::max(1, int(c.h * scale));
  const int pw = w + 2 * MARGIN, ph = h + 2 * MARGIN;
  std::string out = "P5\n" + std::to_string(pw) + " " + std::to_string(ph) + "\n255\n";
  out.append(size_t(pw) * ph, char(255));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Bilinear: blocky letters read worse than smooth ones.
      const double fx = std::clamp((x + 0.5) / scale - 0.5, 0.0, c.w - 1.0), fy = std::clamp((y + 0.5) / scale - 0.5, 0.0, c.h - 1.0);
      const int x0 = int(fx), y0 = int(fy), x1 = std::min(x0 + 1, c.w - 1), y1 = std::min(y0 + 1, c.h - 1);
      const double ax = fx - x0, ay = fy - y0;
      auto at = [&](int px, int py) { return light[frame[(c.y + py) * frames::W + c.x + px]]; };
      const double l = (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
      const double v = (l - lo) / span;
      out[out.size() - size_t(pw) * ph + size_t(y + MARGIN) * pw + x + MARGIN] = char(int(255.0 * (turn ? 1.0 - v : v) + 0.5));
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

inline size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

// Whether every word is among the text's words, allowing one misread letter in four.
inline bool reads(const std::string& text, const std::vector<std::string>& words) {
  std::vector<std::string> tokens(1);
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) tokens.back() += char(std::tolower(c));
    else if (!tokens.back().empty()) tokens.emplace_back();
  }
  return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
    return std::any_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return edit_distance(t, w) <= w.size() / 4; });
  });
}

}  // namespace ocr
