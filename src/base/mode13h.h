// The picture format and timing of the VGA mode the program runs in: 320x200 pixels of one
// byte, a colour table of 256 six-bit (r, g, b) entries, and the retrace rate of its 25.175 MHz
// dot clock with 800 x 449 dots a frame (about 70.086 Hz). Every clock and file format spells
// these here.
#pragma once
#include <cstdint>

inline constexpr int SCREEN_WIDTH = 320;
inline constexpr int SCREEN_HEIGHT = 200;
inline constexpr int FRAME_BYTES = SCREEN_WIDTH * SCREEN_HEIGHT;
inline constexpr int PALETTE_BYTES = 768;

// The retrace period p = DOTS_PER_FRAME / DOT_CLOCK_HZ seconds.
inline constexpr int64_t DOT_CLOCK_HZ = 25175000;
inline constexpr int64_t DOTS_PER_FRAME = 800 * 449;
