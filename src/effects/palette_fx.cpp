#include "effects/palette_fx.h"

#include <cstdint>
#include <mutex>

#include "machine/flow_sync.h"
#include "machine/trace.h"
#include "machine/vga.h"

namespace {
inline uint8_t brighten(uint8_t v) { return uint8_t(v + 4 > 63 ? 63 : v + 4); }
}  // namespace

void brighten_palette_step() {
  // Reads the colour table back rather than a palette in memory, so whatever the sync handler
  // uploaded is brightened too. The whole step is one access sequence: an upload lands before
  // or after it, never between two entries, and the B line stands where the step happened.
  FlowEvent event;
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  for (int e = 0; e < 255; ++e) {
    uint8_t r, g, b;
    read_dac_entry(e, r, g, b);
    write_dac_entry(e, brighten(r), brighten(g), brighten(b));
  }
  trace_line("B");
}
