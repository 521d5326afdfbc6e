/*
 * Writes event lines and raw frames to two separate outputs that share one mutex and one way of
 * opening and closing. A null file pointer means that output is off. A line goes to the trace
 * file, to a replay's observer or to both, and during a fast-forward lines and frames are dropped.
 */
#include "machine/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "machine/flow_sync.h"
#include "base/mode13h.h"
#include "base/output_file.h"
#include "machine/replay_seam.h"
#include "machine/viewer.h"

namespace {
std::mutex trace_mutex;
FILE* trace_file = nullptr;
FILE* dump_file = nullptr;
OutputFile trace_output, dump_output;

// Both files: written under a temporary name from when they are opened, renamed into place when
// closed if everything reached the disk (else removed, the final name untouched). Opening again
// completes the file open before.
bool open_file(FILE*& file, OutputFile& output, const char* path) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  if (file) output_commit(output);
  file = output_create(output, path) ? output.file : nullptr;
  return file != nullptr;
}

bool close_file(FILE*& file, OutputFile& output) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  // Cleared under the lock before the commit, so a later line or frame from another thread finds
  // the output off.
  file = nullptr;
  return output_commit(output);
}
}  // namespace

bool trace_open(const char* path) { return open_file(trace_file, trace_output, path); }

bool trace_close() { return close_file(trace_file, trace_output); }

bool trace_active() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  return trace_file != nullptr || replay_seam().observe != nullptr;
}

void trace_line(const char* format, ...) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  void (*observe)(const char*) = replay_seam().observe;
  if ((!trace_file && !observe) || fast_forward_active()) return;
  char line[256];
  va_list args;
  va_start(args, format);
  // A longer line is cut to 255 characters plus the terminator, for the file and the observer
  // alike.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (trace_file) {
    std::fputs(line, trace_file);
    std::fputc('\n', trace_file);
  }
  // The mutex is still held here and is not recursive, so the observer must not call trace_line or
  // trace_active.
  if (observe) observe(line);
  flow_line_written();
}

bool dump_frames_open(const char* path) { return open_file(dump_file, dump_output, path); }

bool dump_frames_close() { return close_file(dump_file, dump_output); }

// True also when no dump is open. After a failed write the pointer is null, so the failure is
// reported once and later frames count as success.
bool dump_frame(const uint8_t* frame, const uint8_t* table) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  if (!dump_file || fast_forward_active()) return true;
  if (std::fwrite(frame, 1, FRAME_BYTES, dump_file) == FRAME_BYTES &&
      std::fwrite(table, 1, PALETTE_BYTES, dump_file) == PALETTE_BYTES)
    return true;
  output_discard(dump_output);
  dump_file = nullptr;
  return false;
}
