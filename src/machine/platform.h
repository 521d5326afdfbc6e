// What the VGA model and the flow need from the machine the run is shown on: one record of
// operations, installed once at start-up by the backend (the window, the web page). Headless the
// record stays empty: the virtual clock gives the retraces and the time, and a capture takes
// its frames at the clock's advances (capture.h). No SDL here.
#pragma once
#include <cstdint>

struct Platform {
  // Blocks until the start of the next retrace in real time (a close, a pause or a jump may
  // leave through viewer_checkpoint). Null: the virtual clock moves to the next retrace instead.
  void (*wait_retrace)() = nullptr;
  // A frame stands on screen from now on: screen and the colour table as shown (after each
  // real-time retrace wait, each present and each copy to screen; never in a fast-forward). The
  // window keeps it for its scan-out at the retrace its clock last woke at. Null: nobody looks.
  void (*present)(const uint8_t* screen, const uint8_t* colour_table) = nullptr;
  // How long the music has played on the real-time clock (ns since playback start). Null: the
  // virtual clock's time.
  int64_t (*music_ns)() = nullptr;
  // The real-time clock goes on from music_ns (ns since playback start): at playback start
  // and after a fast-forward.
  void (*go_live)(int64_t music_ns) = nullptr;
  // Gives the machine its turn for about ms milliseconds while the flow holds (a pause). Null:
  // the flow's thread sleeps.
  void (*yield)(int ms) = nullptr;
  // The program's last step (the END_EXIT hook, program_end.h). Null: std::exit.
  int (*end)(int status) = nullptr;
};

// Installs the backend's record (once at start-up; a test may install another), its end as the
// END_EXIT hook when it has one.
void install_platform(const Platform& backend);
const Platform& platform();
