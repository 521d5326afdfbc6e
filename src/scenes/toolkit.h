// What all scenes share: the frame operations and the scene-state variables.
#pragma once
#include <cstdint>

void clear_frame(uint8_t* dst);
void copy_frame(uint8_t* dst, const uint8_t* src);
void overlay_frame(uint8_t* dst, const uint8_t* src);
void overlay_frame_half(uint8_t* dst, const uint8_t* src);
void add_frame_saturated(uint8_t* dst, const uint8_t* src);
void average_frames(uint8_t* dst, const uint8_t* a, const uint8_t* b);
void draw_floor_strip_full(uint8_t* dst);
void copy_strip_column(uint8_t* dst);
void draw_floor_strip(uint8_t* dst, int32_t limit);
void advance_angle(int32_t& angle, int32_t step);

// True while the watched value, compared unsigned, is below the threshold.
inline bool below(int32_t value, uint32_t threshold) { return static_cast<uint32_t>(value) < threshold; }
// The end of every frame: present, read the music status, abort on Esc.
void finish_frame(const uint8_t* frame);

extern int32_t floor_strip_row;
extern int32_t object_angle;
extern int32_t object_centre_y;
extern int32_t object_tilt;
extern int32_t spin_angle;
extern int32_t tilt_angle;
extern double zoom_width, zoom_height;
extern double title_zoom_width, title_zoom_height;

// Resets every scene-state variable to its start value (program start; tests).
void reset_scene_state();
