/*
 * Turns UTF-8 strings into antialiased lettering on a Gray canvas through stb_truetype. Each
 * string is first decoded to code points, then walked with a pen that moves by scaled advance,
 * kerning and tracking. Measuring and drawing use the same pen rule, so the centred and
 * right-aligned forms can derive their left end from the measured width. One font, loaded on first
 * use, serves all calls.
 */
#include "content/text.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "base/system.h"

#include "tool/error.h"
#include "tool/files.h"

namespace {

// info keeps a raw pointer into data's buffer, so data must stay unchanged while info is used.
// Moving a Font keeps the buffer; a copy's info would still point into the original.
struct Font {
  std::vector<uint8_t> data;
  stbtt_fontinfo info{};
};

std::string font_path() {
  std::error_code error;
  if (const std::string folder = program_folder(); !folder.empty()) {
    const std::filesystem::path beside = std::filesystem::path(folder) / FONT_BESIDE_PROGRAM;
    if (std::filesystem::is_regular_file(beside, error)) return beside.string();
  }
  return FONT_PATH;
}

const Font& font() {
  // Runs once; if loading throws, the static stays unset and the next call tries again.
  static const Font f = [] {
    Font loaded;
    const std::string path = font_path();
    try {
      loaded.data = read_file_bytes(path);
    } catch (const ToolError&) {
      throw ToolError("the font " + path + " is missing (Debian package fonts-dejavu-core)");
    }
    if (!stbtt_InitFont(&loaded.info, loaded.data.data(), stbtt_GetFontOffsetForIndex(loaded.data.data(), 0)))
      throw ToolError("cannot read the font " + path);
    return loaded;
  }();
  return f;
}

// The lead byte gives the count of following bytes, each adding six bits: C3 A9 becomes 3 << 6 |
// 0x29 = 233. A sequence cut off by the string's end yields the bits read so far.
std::vector<int> codepoints(const std::string& s) {
  std::vector<int> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int cp = c, extra = 0;
    if (c >= 0xF0) cp = c & 0x07, extra = 3;
    else if (c >= 0xE0) cp = c & 0x0F, extra = 2;
    else if (c >= 0xC0) cp = c & 0x1F, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

}  // namespace

double text_width(const std::string& utf8, double px, double tracking) {
  const Font& f = font();
  const float scale = stbtt_ScaleForPixelHeight(&f.info, float(px));
  const std::vector<int> cps = codepoints(utf8);
  double width = 0.0;
  for (size_t i = 0; i < cps.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.info, cps[i], &advance, &bearing);
    width += advance * scale;
    if (i + 1 < cps.size()) width += stbtt_GetCodepointKernAdvance(&f.info, cps[i], cps[i + 1]) * scale + tracking;
  }
  return width;
}

// Goes down in half-pixel steps and stops once px is 6 or less, even if the text is still too
// wide.
double fit_text(const std::string& utf8, double px, double max_width, double tracking) {
  while (px > 6.0 && text_width(utf8, px, tracking) > max_width) px -= 0.5;
  return px;
}

void draw_text(Gray& g, const std::string& utf8, double px, double x, double baseline, int value, double tracking) {
  const Font& f = font();
  const float scale = stbtt_ScaleForPixelHeight(&f.info, float(px));
  const std::vector<int> cps = codepoints(utf8);
  // floor keeps the fraction in 0..1 for negative positions too: -0.25 gives base -1 and shift
  // 0.75.
  const int base = int(std::floor(baseline));
  const float shift_y = float(baseline - base);
  std::vector<uint8_t> glyph;
  double pen = x;
  for (size_t i = 0; i < cps.size(); ++i) {
    const int left = int(std::floor(pen));
    const float shift_x = float(pen - left);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&f.info, cps[i], scale, scale, shift_x, shift_y, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A space has an empty box: nothing is drawn, but the pen still moves below.
    if (w > 0 && h > 0) {
      glyph.assign(size_t(w) * h, 0);
      stbtt_MakeCodepointBitmapSubpixel(&f.info, glyph.data(), w, h, w, scale, scale, shift_x, shift_y, cps[i]);
      for (int gy = 0; gy < h; ++gy)
        for (int gx = 0; gx < w; ++gx) {
          const int px_x = left + x0 + gx, px_y = base + y0 + gy;
          if (!g.inside(px_x, px_y)) continue;
          const int c = glyph[size_t(gy) * w + gx] * value / 255;
          if (c > g.at(px_x, px_y)) g.at(px_x, px_y) = c;
        }
    }
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.info, cps[i], &advance, &bearing);
    pen += advance * scale;
    // Must match the step in text_width, or aligned text would be misplaced.
    if (i + 1 < cps.size()) pen += stbtt_GetCodepointKernAdvance(&f.info, cps[i], cps[i + 1]) * scale + tracking;
  }
}

void draw_text_centred(Gray& g, const std::string& utf8, double px, double centre_x, double baseline, int value,
                       double tracking) {
  draw_text(g, utf8, px, centre_x - text_width(utf8, px, tracking) / 2.0, baseline, value, tracking);
}

void draw_text_right(Gray& g, const std::string& utf8, double px, double right_x, double baseline, int value,
                     double tracking) {
  draw_text(g, utf8, px, right_x - text_width(utf8, px, tracking), baseline, value, tracking);
}
