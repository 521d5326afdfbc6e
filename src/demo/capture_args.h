// The capture's own command-line values (--height, --pad, --fps, --crf, --preset), checked and
// turned into capture options. Taken as text so that every bad value gets one clear message.
#pragma once
#include <string>

#include "capture/capture.h"

struct CaptureArgs {
  std::string height, fps, crf, preset;
  bool pad = false;
  bool scale_given = false;
  bool setup = false;         // --setup: the sound settings chosen in the terminal
};

// false with a message in error when a value is bad or the values do not go together.
bool apply_capture_args(const CaptureArgs& args, CaptureOptions& options, std::string& error);
