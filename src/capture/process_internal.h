// The system's side of running a child, beneath process.cpp's feeding and waiting:
// process_posix.cpp (pipes, posix_spawn, waitpid) or process_win.cpp (CreateProcess).
#pragma once
#include <cstddef>
#include <cstdint>

#include "capture/process.h"

// Writes what pipe i takes now: the bytes written, 0 when it is full, -1 when it is broken.
long long pipe_write_some(ChildProcess& child, size_t i, const uint8_t* data, size_t size);
// Reads what the child said so far: the bytes read, 0 when nothing waits, -1 at the end of its
// standard error (it is then closed).
long long error_read_some(ChildProcess& child, char* text, size_t size);
// Reaps the child when it has exited: status is then its exit status as describe_exit takes it.
bool child_reaped(ChildProcess& child, int& status);
bool exit_status_ok(int status);
// Waits up to ms milliseconds for a pipe with something pending to take more, or for the child
// to say something; false (errno set) when the wait itself fails.
bool wait_for_pipes(ChildProcess& child, int ms);
// Closes the writing ends (the child then sees the end of its input).
void close_input_pipes(ChildProcess& child);
// The size of the file at path, -1 when there is none.
long long file_size(const char* path);
void sleep_ms(int ms);
