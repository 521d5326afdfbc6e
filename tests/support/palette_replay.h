// Replays a trace's colour-table lines in trace order: L sets the table to the upload it names,
// B brightens entries 0..254 by 4 up to 63, and every P line must name the table so reached.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "machine/trace.h"

namespace palette_replay {

using Table = std::vector<uint8_t>;

struct Result {
  long presents = 0, uploads = 0, steps = 0;
  long wrong = 0;                    // P lines naming another table than the replayed one
  long unknown_uploads = 0;          // L lines naming none of the known palettes
  long presents_after_uploads = 0;   // P lines with an upload since the previous P line
  std::string first_wrong;           // "line N: ..." of the first wrong P line
};

inline uint32_t crc(const Table& t) { return crc32_of(t.data(), t.size()); }

// `palettes`: the tables the run can upload; `start`: the table before the first line.
inline Result replay(const std::string& path, const std::vector<Table>& palettes, Table start) {
  std::map<uint32_t, const Table*> known;
  for (const Table& p : palettes) known[crc(p)] = &p;
  Result r;
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    r.first_wrong = "cannot read " + path;
    r.wrong = 1;
    return r;
  }
  Table model = std::move(start);
  bool uploaded = false;
  char line[256];
  for (long number = 1; std::fgets(line, sizeof line, f); ++number) {
    unsigned a = 0, b = 0;
    if (std::sscanf(line, "L %x", &a) == 1) {
      ++r.uploads;
      uploaded = true;
      const auto it = known.find(a);
      if (it == known.end()) ++r.unknown_uploads;
      else model = *it->second;
    } else if (line[0] == 'B' && line[1] == '\n') {
      ++r.steps;
      for (size_t i = 0; i < 3 * 255; ++i) model[i] = uint8_t(model[i] + 4 > 63 ? 63 : model[i] + 4);
    } else if (std::sscanf(line, "P %x %x", &a, &b) == 2) {
      ++r.presents;
      r.presents_after_uploads += uploaded;
      uploaded = false;
      if (b != crc(model) && r.wrong++ == 0) r.first_wrong = "line " + std::to_string(number) + ": " + line;
    }
  }
  std::fclose(f);
  return r;
}

}  // namespace palette_replay
