// Pixel statistics of an enlarged black-and-white pattern: along one line of output pixels,
// the runs of pure black or white (one per source pixel) and the blended pixels between them.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct PixelRuns {
  std::vector<int> pure;      // one per source pixel
  std::vector<int> blended;   // between source pixel i and i+1
};

// is_pure(c) is true for the pattern's two colours; a change of pure colour starts a new run.
template <class IsPure>
PixelRuns pixel_runs(const std::vector<uint32_t>& line, IsPure is_pure) {
  std::vector<std::pair<int64_t, int>> runs;   // colour (-1 blended), length
  for (uint32_t c : line) {
    const int64_t k = is_pure(c) ? int64_t(c) : -1;
    if (runs.empty() || runs.back().first != k) runs.push_back({k, 0});
    ++runs.back().second;
  }
  PixelRuns r;
  int mixed = 0;
  for (const auto& [k, n] : runs) {
    if (k < 0) {
      mixed = n;
      continue;
    }
    if (!r.pure.empty()) r.blended.push_back(mixed);
    r.pure.push_back(n);
    mixed = 0;
  }
  return r;
}
