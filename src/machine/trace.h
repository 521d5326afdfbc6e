// The trace: one line per event at the platform seam, written when the event happens.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t crc32_of(const uint8_t* data, size_t size);   // the same value as zlib's crc32()
// The same value by the portable code alone (what builds without carry-less multiply run).
uint32_t crc32_portable_of(const uint8_t* data, size_t size);

bool trace_open(const char* path);     // false if the file cannot be created
bool trace_close();     // false if anything could not be written
bool trace_active();    // a trace file is open or a replay observes the lines (replay_seam.h)
void trace_line(const char* format, ...) __attribute__((format(printf, 1, 2)));  // adds '\n'

bool dump_frames_open(const char* path);
bool dump_frames_close();
// Appends 64000 frame bytes and 768 colour-table bytes when --dump-frames is active; false when
// the write fails (the dump is then closed).
bool dump_frame(const uint8_t* frame, const uint8_t* colour_table);
