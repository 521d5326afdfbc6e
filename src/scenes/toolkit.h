// What all scenes share: the frame operations, the end of a frame and the scene-state variables.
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

// The scene-state variables, which carry over from one scene to the next.
struct SceneState {
  int32_t floor_strip_row;     // the screen row of the floor strip's first row
  int32_t object_angle;        // the first object's turn (scenes 2-5)
  int32_t object_centre_y;     // the first object's height on the screen (scenes 2-5)
  int32_t object_tilt;         // the first object's tilt (scenes 4-5)
  int32_t spin_angle;          // the second to fourth objects' turn (scenes 6-9, 12-21)
  int32_t tilt_angle;          // the fourth object's tilt (scenes 18-21)
  double zoom_width, zoom_height;              // the feedback zoom's window (scenes 10-11)
  double title_zoom_width, title_zoom_height;  // the title's zoom window (scene 1)
};
// The values at program start.
inline constexpr SceneState SCENE_START{
    .floor_strip_row = 0,
    .object_angle = 0,
    .object_centre_y = 250,
    .object_tilt = 100,
    .spin_angle = 0,
    .tilt_angle = 0,
    .zoom_width = 320.0,
    .zoom_height = 200.0,
    .title_zoom_width = 240.0,
    .title_zoom_height = 150.0,
};
extern SceneState scene_state;

// Brings every scene-state variable back to its start value (program start; tests).
inline void reset_scene_state() { scene_state = SCENE_START; }
