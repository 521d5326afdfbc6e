// The state a VGA card keeps: display memory, the colour table and the retrace clock. The
// backends (headless clock, SDL window, web page) plug in below through the platform record
// (platform.h); everything above sees only these operations.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/mode13h.h"

// The VGA model's part of the run's state, as at power-on when fresh (value-initialised).
struct VgaState {
  // Display memory of mode 13h: written by present_frame and copy_picture_to_screen only.
  uint8_t screen[FRAME_BYTES]{};
  // The colour table, 256 x (r, g, b), 6 bits each. Every access goes through the functions
  // below, which hold dac_mutex; a caller whose access sequence must stay whole (a read-modify-
  // write, a whole brightening step) holds dac_mutex around it (the mutex is recursive). Every
  // trace line that names the colour table (L, P, B) is written while dac_mutex is held, so the
  // lines stand in the order of the table's changes.
  uint8_t colour_table[PALETTE_BYTES]{};
  // The number of the last retrace wait_vertical_retrace returned at (the T line's), from 1:
  // the virtual clock's retrace in headless runs and fast-forwards, one more per wait in real
  // time. It belongs to the run (0 again after a jump). The real-time clock keeps two counts of
  // its own that mean something else: its waits over the whole process (never reset, for the
  // frame rate and the lateness figures) and the retrace a wait woke at by the clock's epoch
  // (retraces the flow was too late for counted too; the scan-out's frame key).
  // Written by the flow only; other threads (a test's driver) may read it.
  std::atomic<int64_t> last_retrace{0};
};
extern VgaState vga;
extern std::recursive_mutex dac_mutex;
// Display memory hand-over to a scan-out thread.
extern std::mutex screen_mutex;

void set_graphics_mode();   // trace G
void set_text_mode();       // trace X
void set_palette(const uint8_t* palette);  // uploads 768 bytes; trace L crc
void read_dac_entry(int index, uint8_t& red, uint8_t& green, uint8_t& blue);
void write_dac_entry(int index, uint8_t red, uint8_t green, uint8_t blue);

// Blocks until the start of the next retrace strictly after now (a call made during a
// retrace waits for the following one); trace T n.
void wait_vertical_retrace();
// wait_vertical_retrace, then copies the frame to screen and hands it with the colour table of
// its P line to the platform; trace P fcrc dcrc (+ frame dump).
void present_frame(const uint8_t* frame);
// Copies a picture to screen at once, without a retrace wait; trace V crc.
void copy_picture_to_screen(const uint8_t* picture);

// Puts a frame in display memory without a present, a trace line or a show: the picture a
// fast-forward's last frame should have left there, made once the fast-forward has ended.
void set_screen(const uint8_t* frame);
// The retrace the next wait_vertical_retrace returns at on the virtual clock (a fast-forward).
int64_t next_virtual_retrace();

// Copies screen and colour table as they stand, each under its lock (scan-out and capture).
void snapshot_display(uint8_t* screen_out, uint8_t* colour_table_out);

// Re-constructs the record in place under its locks: display memory and colour table back to
// zero and the retrace number to 0, as at power-on (the beginning of a run).
void vga_fresh();

// Number of the last retrace wait_vertical_retrace returned at (from 1).
int64_t retrace_number();
