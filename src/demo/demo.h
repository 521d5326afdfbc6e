#pragma once
#include <cstdint>

// The 31 long-lived buffers, in the order they are allocated.
struct DemoBuffer {
  uint8_t** pointer;
  int bytes;
};
extern const DemoBuffer demo_buffers[31];
void allocate_buffers();   // zero-filled, in table order; ends the program if memory runs out
void free_buffers();       // in the order of release

void init_demo();
// abort 1: clean up and end with status 255, printing nothing; otherwise clean up, print the
// farewell and return.
void shutdown_demo(int abort);
void run_demo();   // play, register the handler, graphics mode, the 21 scenes, shutdown
