// The heads-up line (F1) drawn over the window in a 5x7 pixel font. It never touches screen.
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "window/window_internal.h"
#include "window/window.h"
#include "machine/hud.h"

namespace {

// One character of the font as a picture of seven rows from top to bottom, five characters each.
// Only '#' makes a dot, and any other character leaves the band showing through.
struct Glyph {
  char c;
  // hud_draw reads the first five characters of all seven rows without checking lengths, so a new
  // glyph needs all seven rows and full-width strings.
  const char* rows[7];
};

// Digits, both cases and the punctuation of the line and of most paths; any other character
// shows as '?', so that nothing in a path vanishes unseen.
constexpr Glyph glyphs[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    // Lower case: x-height from the third row, descenders squeezed into the last.
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####."}},
    {'c', {".....", ".....", ".####", "#....", "#....", "#....", ".####"}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".####"}},
    {'f', {"..##.", ".#...", "####.", ".#...", ".#...", ".#...", ".#..."}},
    {'g', {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'i', {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."}},
    {'j', {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."}},
    {'k', {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'l', {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'m', {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {'n', {".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'p', {".....", "####.", "#...#", "#...#", "####.", "#....", "#...."}},
    {'q', {".....", ".####", "#...#", "#...#", ".####", "....#", "....#"}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'s', {".....", ".....", ".####", "#....", ".###.", "....#", "####."}},
    {'t', {".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'y', {".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'z', {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"}},
};

// Linear search by exact byte, so case counts; null when the table has no entry. The pointer goes
// into the constant table and stays valid for the whole run.
const Glyph* find_glyph(char c) {
  for (const Glyph& g : glyphs)
    if (g.c == c) return &g;
  return nullptr;
}

// Null here means a gap to leave empty, which hud_draw skips. It works on single bytes, so a
// character that UTF-8 encodes in two bytes shows as two question marks.
const Glyph* glyph_shown(char c) {
  if (c == ' ') return nullptr;
  const Glyph* g = find_glyph(c);
  // The '?' entry must stay in the table: without it an unknown character would return null and
  // look like a space.
  return g ? g : find_glyph('?');
}

// The text in lines of at most width characters, broken between its fields (two spaces). A
// field wider than a line (a long data folder) keeps its name and its end, ".." between.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  // Starts with one empty line, so lines.back() is valid from the first field on, and an empty
  // text gives one empty line rather than none.
  std::vector<std::string> lines(1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("  ", at);
    if (end == std::string::npos) end = text.size();
    std::string field = text.substr(at, end - at);
    if (field.size() > width) {
      // The name is what stands up to and including the first space, capped at half the line so
      // that the end keeps its share. Without a space, find gives npos and the + 1 wraps it to 0,
      // so no name is kept.
      const size_t name = std::min(field.find(' ') + 1, width / 2);
      // What is left after the name and the two dots goes to the field's end. With width 20, "DATA
      // /home/user/games/demo" (26 characters) keeps a name of 5 and a tail of 13 and becomes
      // "DATA ..er/games/demo", exactly 20. The test keeps the unsigned subtraction from wrapping
      // on very narrow lines.
      const size_t tail = width > name + 2 ? width - name - 2 : 0;
      field = field.substr(0, name) + ".." + field.substr(field.size() - tail);
    }
    std::string& line = lines.back();
    // The 2 is the separator that joining would add; at a line break it is dropped. An empty line
    // takes its field whatever the width. push_back may move the strings and leave the reference
    // line dangling, so line must not be used after it.
    if (!line.empty() && line.size() + 2 + field.size() > width) lines.push_back(field);
    else line += (line.empty() ? "" : "  ") + field;
    // Steps over the two-space separator, or stops the loop when the last field has been taken.
    at = end == text.size() ? end : end + 2;
  }
  return lines;
}

// Window pixels per font dot, at least 1 and one more for each full 360 rows: 359 gives 1, 360
// gives 2, 1080 gives 4. The text and the timeline both take their size from it.
int pixel_size(int output_h) { return output_h >= 360 ? output_h / 360 + 1 : 1; }

}  // namespace

// Tells whether the character has a glyph of its own. A space has none, so it gives false although
// the line shows it properly as a gap.
bool hud_font_has(char c) { return find_glyph(c) != nullptr; }

// Draws the line at the window's top-left corner on a dark band, pixel size from the height;
// a line wider than the window wraps between its fields.
void hud_draw(SDL_Renderer* renderer, const std::string& text, int output_w, int output_h) {
  const int px = pixel_size(output_h);
  // Five dots of glyph and one of space to the next.
  const int cell = 6 * px;
  // The 3 * px is the band's side margin, taken off before counting characters. At 1280x960 px is
  // 3 and a cell 18, so (1280 - 9) / 18 gives 70 characters. At least 1 is kept, since a negative
  // count would turn into a huge size_t.
  const size_t width = size_t(std::max(1, (output_w - 3 * px) / cell));
  const std::vector<std::string> lines = wrap(text, width);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 170);
  // The dots of all lines are gathered first and filled in one call after the bands, with a single
  // change of colour.
  std::vector<SDL_Rect> dots;
  for (size_t l = 0; l < lines.size(); ++l) {
    const std::string& line = lines[l];
    // Lines are 9 dots apart but bands 10 high, so neighbouring bands overlap by one dot and no
    // strip of picture shows between them.
    const int top = int(l) * 9 * px;
    // The text begins 2 dots in, and the last glyph's empty sixth column plus the remaining dot
    // leave 2 dots on the right as well.
    const SDL_Rect band{0, top, int(line.size()) * cell + 3 * px, 10 * px};
    SDL_RenderFillRect(renderer, &band);
    for (size_t i = 0; i < line.size(); ++i) {
      const Glyph* g = glyph_shown(line[i]);
      if (!g) continue;
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
          if (g->rows[y][x] == '#')
            dots.push_back({2 * px + int(i) * cell + x * px, top + (y + 1) * px + px / 2, px, px});
    }
  }
  SDL_SetRenderDrawColor(renderer, 255, 255, 160, 255);
  SDL_RenderFillRects(renderer, dots.data(), int(dots.size()));
  // The blend mode belongs to the renderer, not to one call, so it is put back for whatever is
  // drawn next.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}

// point_at also uses this height: its zone for the pointer is four times as tall, so the thin bar
// is easier to hit.
int hud_timeline_height(int output_h) { return 3 * pixel_size(output_h); }

// Paints back to front along the window's bottom edge: dark bar, elapsed part, scene marks,
// pointer. It covers picture rows, which is why scanout_draw does no partial redraw while the
// timeline shows or on the draw after it.
void hud_draw_timeline(SDL_Renderer* renderer, int output_w, int output_h) {
  const int px = pixel_size(output_h);
  const int height = hud_timeline_height(output_h);
  const int top = output_h - height;
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 170);
  const SDL_Rect bar{0, top, output_w, height};
  SDL_RenderFillRect(renderer, &bar);
  SDL_SetRenderDrawColor(renderer, 255, 255, 160, 255);
  // Leaves the bar's top dot row dark and fills the two below it.
  const SDL_Rect done{0, top + px, int(hud_elapsed_fraction() * output_w), height - px};
  SDL_RenderFillRect(renderer, &done);
  SDL_SetRenderDrawColor(renderer, 255, 96, 64, 255);
  for (double mark : hud_scene_marks()) {
    // Full bar height and drawn after the elapsed part, so the marks stay visible on both sides of
    // the current position.
    const SDL_Rect tick{int(mark * output_w), top, std::max(1, px), height};
    SDL_RenderFillRect(renderer, &tick);
  }
  // Where the pointer is: a white mark, taller than the bar, where a click would seek to.
  if (const double pointer = hud_pointer(); pointer >= 0) {
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    // Shifted left by half its width to centre on the position. At 1920x1080 px is 4 and the bar
    // starts at row 1068, so a pointer at 0.5 gives x 956, width 8, from row 1060 down 20 rows to
    // the bottom edge.
    const SDL_Rect mark{int(pointer * output_w) - px, top - 2 * px, 2 * px, height + 2 * px};
    SDL_RenderFillRect(renderer, &mark);
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}
