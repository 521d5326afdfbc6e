#include "render3d/raster_bands.h"

#include <algorithm>

int32_t raster_threads(int32_t triangles) { return raster_threads(triangles, pool_threads()); }

int32_t raster_threads(int32_t triangles, int32_t threads) {
  if (threads == 1 || triangles < MIN_BAND_TRIANGLES) return 1;
  return std::clamp(triangles / TRIANGLES_PER_BAND, 1, threads);
}

void split_rows(const BandTriangle* triangles, int32_t count, int32_t wanted, RowBands& bands) {
  // Work of a row: a span for every triangle over it, plus the edge set-up of the triangles
  // starting there (weights from a profile: a triangle's set-up costs about three spans).
  constexpr int64_t SPAN = 1, SETUP = 3;
  int64_t change[EDGE_ROWS + 1] = {};
  int64_t starts[EDGE_ROWS + 1] = {};
  for (int32_t q = 0; q < count; ++q) {
    const BandTriangle& t = triangles[q];
    if (t.top >= t.bottom) continue;
    ++change[t.top];
    --change[t.bottom];
    ++starts[t.top];
  }
  int64_t work[EDGE_ROWS] = {};
  int64_t total = 0, covering = 0;
  for (int32_t r = 1; r < EDGE_ROWS; ++r) {
    covering += change[r];
    work[r] = SPAN * covering + SETUP * starts[r];
    total += work[r];
  }
  wanted = std::clamp(wanted, 1, EDGE_ROWS - 1);
  bands.count = 0;
  bands.first_row[0] = 1;
  int64_t sum = 0;
  for (int32_t r = 1; r < EDGE_ROWS; ++r) {
    sum += work[r];
    // Close a band once it holds its share; every band keeps at least one row.
    if (bands.count + 1 < wanted && sum * wanted >= total * (bands.count + 1)) {
      bands.first_row[++bands.count] = r + 1;
    }
  }
  if (bands.first_row[bands.count] < EDGE_ROWS) bands.first_row[++bands.count] = EDGE_ROWS;
}
