// The rasteriser's per-frame triangle list and its split into row bands for the worker threads.
#pragma once
#include <cstdint>

#include "render3d/object3d.h"
#include "render3d/thread_pool.h"

// One triangle to draw, in drawing order: corners A, B, C, their texture coordinates and the
// rows top .. bottom-1 (within 1 .. 199) its edges can record; empty (top >= bottom) when it
// draws nothing.
struct BandTriangle {
  int32_t x[3], y[3];
  int32_t uv[6];
  int32_t top, bottom;
};

// Fewer triangles than this are drawn on one thread: the hand-off would cost more.
inline constexpr int32_t MIN_BAND_TRIANGLES = 48;

// A band of fewer triangles than this costs less than a worker's wake-up and hand-off: more
// threads for a frame's few tens of microseconds of drawing mostly add wake-ups (processor
// time and system calls), not speed.
inline constexpr int32_t TRIANGLES_PER_BAND = 384;

// Threads for the rasteriser's batch of this many triangles (1: drawn on the calling thread),
// with the pool's threads or with this many.
int32_t raster_threads(int32_t triangles);
int32_t raster_threads(int32_t triangles, int32_t threads);

// Bands per thread: more even out the load, fewer repeat less triangle set-up.
inline constexpr int32_t BANDS_PER_THREAD = 1;

// Rows first_row[b] .. first_row[b+1]-1 form band b; the bands cover rows 1 .. 199.
struct RowBands {
  int32_t count;
  int32_t first_row[EDGE_ROWS + 1];
};

// The triangles of the object's sorted faces in drawing order (farthest first), draw_count of
// them, and draw_faces from such a list: the same pixels and edge tables as from the faces.
// Streaming: written past this core's cache, for a list that other cores read (it then need not
// fetch each line back from where it was read last before writing it).
void list_triangles(const Object3D& object, BandTriangle* list, bool streaming);
void draw_listed_faces(Object3D& object, const BandTriangle* list);

// Splits rows 1 .. 199 into at most `wanted` bands of about equal work, estimated from the rows
// each triangle covers and the set-up each band repeats for it.
void split_rows(const BandTriangle* triangles, int32_t count, int32_t wanted, RowBands& bands);
