// The frames a window's scan-out can choose from: screen and the colour table as they stood at
// each of the last few retraces. Kept for the scan-out only; screen, the colour table and the
// trace are untouched by it. No SDL.
#pragma once
#include <cstdint>

// Keeps screen and the colour table as the frame of this retrace (the window's platform present,
// on the flow thread; a later call for the same retrace replaces it).
void frame_history_keep(int64_t retrace, const uint8_t* screen, const uint8_t* colour_table);
// The newest retrace recorded, -1 before the first.
int64_t frame_history_newest();
// Copies the frame of retrace k (or the newest before it, or the oldest kept) into the buffers;
// the newest frame comes with the colour table as it stands now. Returns the frame's retrace
// number, or -1 when nothing was recorded yet (the buffers then hold screen as it stands).
int64_t frame_history_get(int64_t k, uint8_t* screen_out, uint8_t* colour_table_out);
void frame_history_reset();
