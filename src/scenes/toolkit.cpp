// The frame operations all scenes share and the end of a frame.
// Every operation is a plain pass over the buffer in index order; the per-pixel rules are
// pixel-local, so the loops are free to run vectorised.
#include "scenes/toolkit.h"

#include <algorithm>
#include <cstring>

#include "machine/flow_sync.h"
#include "machine/vga.h"
#include "effects/saturate.h"
#include "scenes/stage.h"

// These loops run several times a frame: let the compiler vectorise them even at -O2, where
// its cheapest cost model would refuse the run-time aliasing check they need.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {

// The scene-state variables of the run (a member of the stage record).
SceneState& scene_state = stage.scene_state;

constexpr int STRIP_WIDTH = 30;
constexpr int STRIP_ROWS = 200;
constexpr int STRIP_LEFT = 290;   // screen column of the strip's first column
constexpr uint8_t STRIP_CLEAR = 255;
}  // namespace

void clear_frame(uint8_t* dst) { std::memset(dst, 0, FRAME_BYTES); }

void copy_frame(uint8_t* dst, const uint8_t* src) { std::memmove(dst, src, FRAME_BYTES); }

void overlay_frame(uint8_t* dst, const uint8_t* src) {
  for (int i = 0; i < FRAME_BYTES; ++i) dst[i] = src[i] != 0 ? src[i] : dst[i];
}

void overlay_frame_half(uint8_t* dst, const uint8_t* src) {
  for (int i = 0; i < FRAME_BYTES; ++i) dst[i] = src[i] != 0 ? static_cast<uint8_t>(src[i] >> 1) : dst[i];
}

// A zero source leaves dst as it is, which the saturating sum does by itself.
void add_frame_saturated(uint8_t* dst, const uint8_t* src) { add_saturated(dst, src, FRAME_BYTES); }

// dst may be a or b: each index is read before it is written.
void average_frames(uint8_t* dst, const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < FRAME_BYTES; ++i) dst[i] = static_cast<uint8_t>((unsigned{a[i]} + unsigned{b[i]}) >> 1);
}

void draw_floor_strip_full(uint8_t* dst) {
  for (int y = 0; y < STRIP_ROWS; ++y) {
    const uint8_t* strip = stage.pic_kerrokst + STRIP_WIDTH * y;
    uint8_t* out = dst + 320 * y + STRIP_LEFT;
    for (int x = 0; x < STRIP_WIDTH; ++x) out[x] = strip[x] != STRIP_CLEAR ? strip[x] : out[x];
  }
}

void copy_strip_column(uint8_t* dst) {
  for (int y = 0; y < 200; ++y)
    std::memcpy(dst + 320 * y + STRIP_LEFT, stage.pic_tausta + 320 * y + STRIP_LEFT, STRIP_WIDTH);
}

// Strip row k lands on screen row first_row + k wherever pic_tausta's window (255) is.
void draw_floor_strip_at(uint8_t* dst, int32_t first_row) {
  for (int y = std::max(first_row, 0), k = y - first_row; y < 200; ++y, ++k) {
    const uint8_t* window = stage.pic_tausta + 320 * y + STRIP_LEFT;
    const uint8_t* strip = stage.pic_kerrokst + STRIP_WIDTH * k;
    uint8_t* out = dst + 320 * y + STRIP_LEFT;
    for (int x = 0; x < STRIP_WIDTH; ++x) out[x] = window[x] == STRIP_CLEAR ? strip[x] : out[x];
  }
}

void advance_floor_strip(int32_t limit) {
  if (scene_state.floor_strip_row < limit) ++scene_state.floor_strip_row;
}

void draw_floor_strip(uint8_t* dst, int32_t limit) {
  draw_floor_strip_at(dst, scene_state.floor_strip_row);
  advance_floor_strip(limit);
}

void advance_angle(int32_t& angle, int32_t step) {
  angle += step;
  if (angle > 359) angle = 0;
}

void redraw_floor_strip(uint8_t* dst, int32_t limit) {
  copy_strip_column(dst);
  draw_floor_strip(dst, limit);
}

void follow_music() {
  update_music_status();
  if (flow_read(stage.quit_request) == QUIT_ESCAPE) abort_run();
}

void finish_frame(const uint8_t* frame) {
  present_frame(frame);
  follow_music();
}

void forget_strip_frame(const uint8_t* frame, int32_t strip_limit) {
  advance_floor_strip(strip_limit);
  finish_frame(frame);
}
