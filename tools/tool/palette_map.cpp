#include "tool/palette_map.h"

#include <algorithm>
#include <array>
#include <climits>

namespace {

// The colour cube is cut into cells of 8x8x8 colours, and each cell gets a table of the nearest
// index for each of its 512 colours the first time a pixel falls into it. Only the palette
// colours that can be the nearest to some colour of the cell are compared: those whose least
// distance to the cell is at most the smallest, over all palette colours, of the greatest
// distance to the cell; every nearest colour of every point of the cell is among them. They are
// compared in palette order, a nearer one replacing the best so far, so that the table holds
// the very index a search of the whole palette finds.
constexpr int CELL_SHIFT = 3;
constexpr int CELL = 1 << CELL_SHIFT;
constexpr int CELLS = 256 / CELL;
constexpr int CELL_COLOURS = CELL * CELL * CELL;

struct CellTables {
  std::vector<std::array<int, 3>> colours;   // the palette, a colour's repeats left out
  std::vector<uint8_t> indices;              // each colour's palette index
  std::vector<int32_t> table_of = std::vector<int32_t>(CELLS * CELLS * CELLS, -1);
  std::vector<uint8_t> tables;               // the filled cells' tables, CELL_COLOURS bytes each

  explicit CellTables(const Palette8& palette) {
    for (int c = 0; c < 256; ++c) {
      const std::array<int, 3> colour{palette[3 * c], palette[3 * c + 1], palette[3 * c + 2]};
      // A repeat is never nearer than its first occurrence, which has the lower index.
      if (std::find(colours.begin(), colours.end(), colour) != colours.end()) continue;
      colours.push_back(colour);
      indices.push_back(uint8_t(c));
    }
  }

  const uint8_t* fill(int cell, const int low[3]) {
    std::array<int, 256> least{};
    int bound = INT_MAX;
    for (size_t k = 0; k < colours.size(); ++k) {
      int near = 0, far = 0;
      for (int axis = 0; axis < 3; ++axis) {
        const int v = colours[k][axis], lo = low[axis], hi = low[axis] + CELL - 1;
        const int below = v < lo ? lo - v : v > hi ? v - hi : 0;
        const int across = std::max(v > lo ? v - lo : lo - v, v > hi ? v - hi : hi - v);
        near += below * below;
        far += across * across;
      }
      least[k] = near;
      bound = std::min(bound, far);
    }
    std::array<int, CELL_COLOURS> best_distance;
    std::array<int, CELL_COLOURS> best{};
    best_distance.fill(INT_MAX);
    for (size_t k = 0; k < colours.size(); ++k) {
      if (least[k] > bound) continue;
      int square[3][CELL];
      for (int axis = 0; axis < 3; ++axis)
        for (int i = 0; i < CELL; ++i) {
          const int d = low[axis] + i - colours[k][axis];
          square[axis][i] = d * d;
        }
      for (int x = 0; x < CELL; ++x)
        for (int y = 0; y < CELL; ++y) {
          const int base = square[0][x] + square[1][y];
          int* distance = &best_distance[size_t((x * CELL + y) * CELL)];
          int* index = &best[size_t((x * CELL + y) * CELL)];
          for (int z = 0; z < CELL; ++z) {
            const int d = base + square[2][z];
            const bool nearer = d < distance[z];
            distance[z] = nearer ? d : distance[z];
            index[z] = nearer ? int(k) : index[z];
          }
        }
    }
    table_of[cell] = int32_t(tables.size() / CELL_COLOURS);
    for (const int k : best) tables.push_back(indices[size_t(k)]);
    return &tables[tables.size() - CELL_COLOURS];
  }

  uint8_t nearest(int r, int g, int b) {
    const int cell = ((r >> CELL_SHIFT) * CELLS + (g >> CELL_SHIFT)) * CELLS + (b >> CELL_SHIFT);
    const int in_cell = ((r & (CELL - 1)) * CELL + (g & (CELL - 1))) * CELL + (b & (CELL - 1));
    if (table_of[cell] >= 0) return tables[size_t(table_of[cell]) * CELL_COLOURS + size_t(in_cell)];
    const int low[3] = {r & ~(CELL - 1), g & ~(CELL - 1), b & ~(CELL - 1)};
    return fill(cell, low)[in_cell];
  }
};

}  // namespace

std::vector<uint8_t> map_to_palette(const std::vector<uint8_t>& rgb, const Palette8& palette) {
  CellTables cells(palette);
  std::vector<uint8_t> out(rgb.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) out[i] = cells.nearest(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  return out;
}
