/*
 * Writes two records of a run: a text trace, a line per event, and a binary dump of the presented
 * frames with their colour tables. One mutex guards both files, and each function takes it for
 * itself. With nothing open, writing does nothing and closing succeeds.
 */
#include "display/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "display/vga.h"

namespace {
std::mutex trace_mutex;
FILE* trace_file = nullptr;
FILE* dump_file = nullptr;
}  // namespace

// Called with trace_mutex held, so it must not call back into the trace functions.
void (*trace_observer)(const char* line) = nullptr;

bool trace_open(const char* path) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  if (trace_file) std::fclose(trace_file);
  trace_file = std::fopen(path, "w");
  return trace_file != nullptr;
}

bool trace_close() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  bool ok = true;
  if (trace_file) ok = !std::ferror(trace_file) && std::fclose(trace_file) == 0;
  trace_file = nullptr;
  return ok;
}

// Lets callers skip computing checksums nobody will read; trace_line tests again under its own
// lock.
bool trace_active() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  return trace_file != nullptr || trace_observer != nullptr;
}

void trace_line(const char* format, ...) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  if (!trace_file && !trace_observer) return;
  char line[256];
  va_list args;
  va_start(args, format);
  // Cuts a line longer than 255 characters.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (trace_file) {
    std::fputs(line, trace_file);
    std::fputc('\n', trace_file);
  }
  if (trace_observer) trace_observer(line);
}

bool dump_frames_open(const char* path) {
  std::lock_guard<std::mutex> lock(trace_mutex);
  if (dump_file) std::fclose(dump_file);
  dump_file = std::fopen(path, "wb");
  return dump_file != nullptr;
}

bool dump_frames_close() {
  std::lock_guard<std::mutex> lock(trace_mutex);
  bool ok = true;
  if (dump_file) ok = std::fclose(dump_file) == 0;
  dump_file = nullptr;
  return ok;
}

// Records follow each other without a header, so frame k starts at k * (FRAME_BYTES +
// PALETTE_BYTES).
void dump_frame(const uint8_t* frame, const uint8_t* table) {
  {
    std::lock_guard<std::mutex> lock(trace_mutex);
    if (!dump_file) return;
    if (std::fwrite(frame, 1, FRAME_BYTES, dump_file) == FRAME_BYTES &&
        std::fwrite(table, 1, PALETTE_BYTES, dump_file) == PALETTE_BYTES)
      return;
    std::fclose(dump_file);
    dump_file = nullptr;
  }
  std::fprintf(stderr, "retrace: cannot write the frame dump (disk full?)\n");
  // Must run after the lock is released: end_program takes the same mutex to write and close the
  // trace.
  end_program(255);
}
