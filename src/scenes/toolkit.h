// What all scenes share: the frame operations and the end of a frame.
#pragma once
#include <cstdint>

#include "scenes/stage.h"

void clear_frame(uint8_t* dst);
void copy_frame(uint8_t* dst, const uint8_t* src);
void overlay_frame(uint8_t* dst, const uint8_t* src);
void overlay_frame_half(uint8_t* dst, const uint8_t* src);
void add_frame_saturated(uint8_t* dst, const uint8_t* src);
void average_frames(uint8_t* dst, const uint8_t* a, const uint8_t* b);
void draw_floor_strip_full(uint8_t* dst);
void copy_strip_column(uint8_t* dst);
// The strip from the row floor_strip_row, which then moves one row down towards limit.
void draw_floor_strip(uint8_t* dst, int32_t limit);
void draw_floor_strip_at(uint8_t* dst, int32_t first_row);   // no state change
void advance_floor_strip(int32_t limit);
// copy_strip_column, then draw_floor_strip: the strip in pic_tausta's window over any frame.
void redraw_floor_strip(uint8_t* dst, int32_t limit);
void advance_angle(int32_t& angle, int32_t step);

// Whether a phase smears its picture a little more every frame.
enum class Smearing { off, on };

// True while the watched value, compared unsigned, is below the threshold.
inline bool below(int32_t value, uint32_t threshold) { return static_cast<uint32_t>(value) < threshold; }
// Read the music status; after Esc, end the run.
void follow_music();
// The end of every frame: present, then follow_music.
void finish_frame(const uint8_t* frame);
// The end of a forgotten frame (unmade_frame.h): the strip's row moves on as redraw_floor_strip
// would move it, and the frame is presented as it stands.
void forget_strip_frame(const uint8_t* frame, int32_t strip_limit);
