// The heads-up line (F1) drawn over the window in a 5x7 pixel font. It never touches screen.
#include <SDL.h>

#include <vector>

#include "display/window_internal.h"
#include "display/window.h"

namespace {

// One character as seven strings, top row first, where '#' is a lit dot. hud_draw reads five
// characters from each string, so none may be shorter.
struct Glyph {
  char c;
  const char* rows[7];
};

// Only what the line needs: digits, capitals and a little punctuation.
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
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
};

// Null for a character without a glyph, such as a space; hud_draw then leaves its cell blank. New
// text in the line may need new entries in the table.
const Glyph* find_glyph(char c) {
  for (const Glyph& g : glyphs)
    if (g.c == c) return &g;
  return nullptr;
}

}  // namespace

// Draws the line at the window's top-left corner on a dark band, pixel size from the height.
void hud_draw(SDL_Renderer* renderer, const std::string& text, int output_h) {
  // Font dots grow by one output pixel for each 360 lines of height: 359 gives 1, 360 gives 2,
  // 1080 gives 4.
  const int px = output_h >= 360 ? output_h / 360 + 1 : 1;
  // Five dots of glyph and one of gap.
  const int cell = 6 * px;
  // Without blending the band's alpha would be ignored and the picture under it hidden; at 170 of
  // 255 a third of it shows through.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 170);
  // The text starts 2 * px from the left and its last gap adds to the right margin, so both sides
  // get 2 * px. Ten characters at px = 2 make a band of 126 by 20.
  const SDL_Rect band{0, 0, int(text.size()) * cell + 3 * px, 10 * px};
  SDL_RenderFillRect(renderer, &band);
  std::vector<SDL_Rect> dots;
  // The position comes from the index i, so a skipped character still takes up its cell. At px = 2
  // the second character starts at x = 4 + 12 = 16 and its top row at y = 2 + 1 = 3.
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = find_glyph(text[i]);
    if (!g) continue;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 5; ++x)
        if (g->rows[y][x] == '#')
          dots.push_back({2 * px + int(i) * cell + x * px, (y + 1) * px + px / 2, px, px});
  }
  SDL_SetRenderDrawColor(renderer, 255, 255, 160, 255);
  // The dots go out in a single call, after the band so that they lie on top of it.
  SDL_RenderFillRects(renderer, dots.data(), int(dots.size()));
  // The blend mode is renderer state that outlasts this call, so it is set back for later drawing.
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}
