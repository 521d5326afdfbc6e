// The record of the running scene, for the heads-up line and the benchmarks' measurements.
#pragma once
#include <atomic>

// The scene now running (1..the scene count, 0 outside the scenes).
extern std::atomic<int> current_scene;
// Measurement probe: called when present_frame is entered (true) and when it returns (false).
extern void (*present_probe)(bool entering);
