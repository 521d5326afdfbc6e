// Running other programs (the video encoder): PATH search, spawning without a shell, waiting.
#pragma once
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Finds an executable on PATH; empty when there is none.
std::string find_program(const std::string& name);
// Runs args[0] (a path) with these arguments; stdin_pipe, when given, receives a pipe to its
// standard input. -1 when it cannot start.
pid_t spawn_program(const std::vector<std::string>& args, FILE** stdin_pipe);
// Runs args[0] with a pipe to each of the standard input and file descriptors 3, 4, ... (count
// in all); write_fds receives the writing ends, in that order, and error_fd the reading end of
// a pipe from its standard error. All of them are non-blocking. -1 when it cannot start.
pid_t spawn_program_with_pipes(const std::vector<std::string>& args, int count, std::vector<int>& write_fds,
                               int& error_fd);
// Writes all of data to the non-blocking fd. While the program does not take it, what the
// program says on error_fd is copied to standard error; once it has said anything, a wait of
// more than a second for it counts as a failure (a program that failed may never read on).
// false when the data cannot be written.
bool write_all(int fd, const void* data, size_t size, int error_fd);
// Copies what is left on error_fd to standard error, up to its end; true when there was nothing.
bool drain_errors(int error_fd);
// Waits for the program; true when it exited with status 0.
bool wait_program(pid_t pid);
// Stops the program and waits for it.
void kill_program(pid_t pid);
