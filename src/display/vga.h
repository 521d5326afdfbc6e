// The display and keyboard layer: the state a VGA card keeps (display memory, colour table,
// retrace clock) and the console keyboard queue. Backends (headless clock, SDL window) plug in
// below; everything above sees only these operations.
#pragma once
#include <cstdint>
#include <atomic>
#include <mutex>

inline constexpr int FRAME_BYTES = 64000;
inline constexpr int PALETTE_BYTES = 768;

// Display memory of mode 13h: written by present_frame and copy_picture_to_screen only.
extern uint8_t screen[FRAME_BYTES];

// The colour table, 256 x (r, g, b), 6 bits each. Every access goes through the functions
// below, which hold dac_mutex; a caller that needs a read-modify-write of one entry to stay
// whole holds dac_mutex around it (the mutex is recursive).
extern uint8_t colour_table[PALETTE_BYTES];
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
// wait_vertical_retrace, then copies the frame to screen; trace P fcrc dcrc (+ frame dump).
void present_frame(const uint8_t* frame);
// Copies a picture to screen at once, without a retrace wait; trace V crc.
void copy_picture_to_screen(const uint8_t* picture);

// Console keyboard: DOS console codes in a queue.
bool key_pressed();
int read_key();             // waits for a key in real time; returns 0 on an empty queue headless
void push_key(int code);    // backends and --keys feed the queue here

// Copies screen and colour table as they stand, each under its lock (scan-out and capture).
void snapshot_display(uint8_t* screen_out, uint8_t* colour_table_out);

// The scene now running (1..21, 0 outside the scenes), for the heads-up line and measurements.
extern std::atomic<int> current_scene;
// Measurement probe: called when present_frame is entered (true) and when it returns (false).
extern void (*present_probe)(bool entering);

// Number of the last retrace wait_vertical_retrace returned at (from 1).
int64_t retrace_number();

// The real-time backend's retrace wait; null means the headless virtual clock.
extern void (*realtime_wait_retrace)();

// Ends the program with this status (0 or 255): trace E, flush, then the exit hook if one is
// set (the window backend and the tests use it), else std::exit.
[[noreturn]] void end_program(int status);
extern void (*exit_hook)(int status);  // must not return
// Runs first in end_program: capture sinks complete (or discard) their files here; a failure
// there turns the status into 255.
extern int (*finish_hook)(int status);  // returns the status to end with

// Closing the window or Ctrl+C: the flow notices the request at its next retrace wait or music
// status read (check_close_request) and ends through the clean shutdown with status 255.
#include <atomic>
extern std::atomic<bool> close_requested;
extern void (*close_hook)();   // set by the start-up code to shutdown_demo(1)
void check_close_request();
