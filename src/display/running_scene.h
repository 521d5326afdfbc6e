// The record of the running scene, for the heads-up line and the benchmarks' measurements.
#pragma once
#include <atomic>

// The demonstration's scenes are numbered 1..SCENE_COUNT.
inline constexpr int SCENE_COUNT = 21;
// Where the last scene ends: the music's order position and row whose start it waits for. The
// run's natural end, and the row the song must reach before it ends or loops.
inline constexpr int LAST_SCENE_END_POSITION = 20, LAST_SCENE_END_ROW = 62;

// The scene now running (1..SCENE_COUNT, 0 outside the scenes).
extern std::atomic<int> current_scene;
// Measurement probe: called when present_frame is entered (true) and when it returns (false).
extern void (*present_probe)(bool entering);
