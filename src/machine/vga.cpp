#include "base/console.h"
#include "machine/vga.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "machine/flow_sync.h"
#include "machine/platform.h"
#include "machine/program_end.h"
#include "machine/running_scene.h"
#include "machine/trace.h"
#include "machine/vclock.h"
#include "machine/viewer.h"

// Constant-initialised: the program starts with a fresh record, before any code runs.
constinit VgaState vga;
std::recursive_mutex dac_mutex;
std::mutex screen_mutex;

namespace {
// The colour table handed to the platform with screen (the flow's only).
uint8_t shown_table[PALETTE_BYTES];

// Hands the frame now on screen to the platform (the frames of a fast-forward are never shown).
// Only the flow writes screen, so it reads it without the lock.
void show(const uint8_t* frame, const uint8_t* table) {
  if (!platform().present || fast_forward_active()) return;
  if (!table) {
    std::lock_guard<std::recursive_mutex> lock(dac_mutex);
    std::memcpy(shown_table, vga.colour_table, PALETTE_BYTES);
    table = shown_table;
  }
  platform().present(frame, table);
}
}  // namespace

void set_graphics_mode() {
  FlowEvent event;
  trace_line("G");
}

void set_text_mode() {
  FlowEvent event;
  trace_line("X");
}

void set_palette(const uint8_t* palette) {
  FlowEvent event;
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  std::memcpy(vga.colour_table, palette, PALETTE_BYTES);
  trace_line("L %08x", crc32_of(vga.colour_table, PALETTE_BYTES));
}

void read_dac_entry(int index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  const uint8_t* e = vga.colour_table + 3 * (index & 255);
  red = e[0];
  green = e[1];
  blue = e[2];
}

void write_dac_entry(int index, uint8_t red, uint8_t green, uint8_t blue) {
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  uint8_t* e = vga.colour_table + 3 * (index & 255);
  e[0] = red & 63;
  e[1] = green & 63;
  e[2] = blue & 63;
}

void wait_vertical_retrace() {
  viewer_checkpoint();
  if (platform().wait_retrace && !fast_forward_active()) {
    platform().wait_retrace();
    ++vga.last_retrace;
    show(vga.screen, nullptr);
  } else {
    // The next retrace strictly after now, so a call made during a retrace waits a whole period.
    const int64_t next = (vclock_now() / QUANTA_PER_RETRACE + 1) * QUANTA_PER_RETRACE;
    vclock_advance(next);
    vga.last_retrace = next / QUANTA_PER_RETRACE;
    // A frame step's fast-forward ends here: this retrace's T line is the first written.
    if (fast_forward_active()) follow_retrace_target(vga.last_retrace);
  }
  FlowEvent event;
  trace_line("T %lld", static_cast<long long>(vga.last_retrace.load()));
}

int64_t retrace_number() { return vga.last_retrace.load(); }

void vga_fresh() {
  std::lock_guard<std::mutex> screen_lock(screen_mutex);
  std::lock_guard<std::recursive_mutex> dac_lock(dac_mutex);
  std::destroy_at(&vga);
  std::construct_at(&vga);
}

void present_frame(const uint8_t* frame) {
  if (present_probe) present_probe(true);
  wait_vertical_retrace();
  {
    std::lock_guard<std::mutex> lock(screen_mutex);
    std::memcpy(vga.screen, frame, FRAME_BYTES);
  }
  // The frame's CRC is taken outside the lock; the colour table is copied and the P line written
  // inside it, so no upload from the sync context can come between the table the line names
  // and the line's place in the trace. A fast-forward writes no line: no CRCs then.
  const bool tracing = trace_active() && !fast_forward_active();
  const uint32_t frame_crc = tracing ? crc32_of(frame, FRAME_BYTES) : 0;
  uint8_t table[PALETTE_BYTES];
  {
    FlowEvent event;
    std::lock_guard<std::recursive_mutex> lock(dac_mutex);
    std::memcpy(table, vga.colour_table, PALETTE_BYTES);
    if (tracing) trace_line("P %08x %08x", frame_crc, crc32_of(table, PALETTE_BYTES));
  }
  show(frame, table);
  if (!dump_frame(frame, table)) {
    console_error("cannot write the frame dump (disk full?)");
    end_program(255);
  }
  if (present_probe) present_probe(false);
}

void copy_picture_to_screen(const uint8_t* picture) {
  {
    std::lock_guard<std::mutex> lock(screen_mutex);
    std::memcpy(vga.screen, picture, FRAME_BYTES);
  }
  show(picture, nullptr);
  if (!trace_active() || fast_forward_active()) return;
  FlowEvent event;
  trace_line("V %08x", crc32_of(picture, FRAME_BYTES));
}

void set_screen(const uint8_t* frame) {
  std::lock_guard<std::mutex> lock(screen_mutex);
  std::memcpy(vga.screen, frame, FRAME_BYTES);
}

int64_t next_virtual_retrace() { return vclock_now() / QUANTA_PER_RETRACE + 1; }

void snapshot_display(uint8_t* screen_out, uint8_t* colour_table_out) {
  {
    std::lock_guard<std::mutex> lock(screen_mutex);
    std::memcpy(screen_out, vga.screen, FRAME_BYTES);
  }
  std::lock_guard<std::recursive_mutex> lock(dac_mutex);
  std::memcpy(colour_table_out, vga.colour_table, PALETTE_BYTES);
}
