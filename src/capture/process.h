// Running other programs (the video encoder): PATH search, spawning without a shell, feeding
// its pipes and waiting for it, never without an end: every wait gives way to a close request
// (Ctrl+C, SIGTERM, SIGHUP, the window closed) and gives up when the child makes no progress.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// How long a child may take nothing and say nothing before it counts as hung. The environment
// variable RETRACE_CHILD_STALL_MS replaces it (the tests make it short).
inline constexpr int CHILD_STALL_SECONDS = 30;
std::chrono::milliseconds child_stall_limit();

// A running child with a pipe to each of its standard input and descriptors 3, 4, ... What a
// pipe has not taken yet waits in pending, so that one full pipe never holds up the others.
struct ChildProcess {
#ifdef _WIN32
  void* process = nullptr;                    // its process handle
  std::vector<void*> fds;                     // writing ends (pipe handles), non-blocking
  void* error_fd = nullptr;                   // reading end of its standard error
#else
  pid_t pid = -1;
  std::vector<int> fds;                       // writing ends, non-blocking
  int error_fd = -1;                          // reading end of its standard error, non-blocking
#endif
  std::string name;                           // for the messages
  std::vector<std::vector<uint8_t>> pending;  // per pipe: what it has not taken yet, from sent on
  std::vector<size_t> sent;
  bool said_something = false;                // it wrote on its standard error
};

enum class ChildResult { ok, interrupted, failed };

// Finds an executable on PATH (on Windows NAME.exe, beside the program first); empty when there
// is none.
std::string find_program(const std::string& name);
// Runs args[0] (a path) in a process group of its own (a Ctrl+C reaches only this program, which
// ends the child itself) with count pipes: to its standard input and descriptors 3, 4, ... (on
// Windows handed over as the C runtime's inherited descriptors);
// its standard error comes back through error_fd. false when it cannot start.
bool spawn_child(const std::vector<std::string>& args, int count, ChildProcess& child);
// Queues size bytes for pipe, hands the pipes what they take, and returns once no more than
// keep bytes wait for that pipe. While it waits, every pipe is fed and what the child says is
// copied to standard error. failed (why says how) when the child ends, closes the pipe, takes
// nothing for child_stall_limit(), or takes nothing for a second after it said something (a
// program that failed may never read on); interrupted on a close request.
ChildResult child_feed(ChildProcess& child, int pipe, const void* data, size_t size, size_t keep, std::string& why);
// Hands over everything pending, closes the pipes and waits for the child to exit with status
// 0. Its progress is what it says and the growth of output (the file it writes): it fails when
// neither moves for child_stall_limit(). On any result but ok the child is ended (child_kill).
ChildResult child_finish(ChildProcess& child, const std::string& output, std::string& why);
// Ends the child at once (SIGKILL, so that neither a stopped nor a hung one can hold the end
// up), reaps it and closes its pipes. Nothing when it is not running.
void child_kill(ChildProcess& child);
// "ended with status N" or "was killed by signal N (NAME)" for a waitpid status (Windows: the
// exit code).
std::string describe_exit(int status);
