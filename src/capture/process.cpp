// Feeding a child's pipes and waiting for it, over the system's calls in process_posix.cpp or
// process_win.cpp.
#include "capture/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "capture/process_internal.h"
#include "machine/program_end.h"

namespace {

using Clock = std::chrono::steady_clock;

// A child that said something (an error) and then takes nothing for this long has failed.
constexpr std::chrono::milliseconds AFTER_WORDS{1000};
// One wait for the child, in poll's milliseconds.
constexpr int WAIT_MS = 100;

// How long the child has made no progress: the time of each wait, counted as at most two waits'
// length, so that a time this program itself stood still (Ctrl+Z) is not held against the child.
struct Idle {
  Clock::duration waited{};
  Clock::time_point since = Clock::now();
  void progress() {
    waited = {};
    since = Clock::now();
  }
  void count() {
    const Clock::time_point now = Clock::now();
    waited += std::min<Clock::duration>(now - since, std::chrono::milliseconds(2 * WAIT_MS));
    since = now;
  }
};

std::string duration_text(std::chrono::milliseconds d) {
  const long long ms = d.count();
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// Copies what the child says to standard error; true when it said anything. At the end of its
// standard error (it is ending) the pipe is closed and that counts as its last words.
bool copy_errors(ChildProcess& child) {
  bool said = false;
  char text[4096];
  for (;;) {
    const long long n = error_read_some(child, text, sizeof text);
    if (n > 0) {
      said = true;
      console_print_error(std::string(text, size_t(n)));
      continue;
    }
    if (n < 0) said = true;
    break;
  }
  if (said) child.said_something = true;
  return said;
}

// The child closed a pipe: it is ending or has ended. A moment for its exit status, which
// says more than the closed pipe.
std::string closed_reason(ChildProcess& child) {
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (child_reaped(child, status)) return child.name + " " + describe_exit(status);
    sleep_ms(10);
  }
  return child.name + " stopped reading its input";
}

// Hands each pipe what it takes now; the bytes written, or -1 (why set) when a pipe is broken.
long long pump(ChildProcess& child, std::string& why) {
  long long total = 0;
  for (size_t i = 0; i < child.fds.size(); ++i) {
    std::vector<uint8_t>& queue = child.pending[i];
    size_t& sent = child.sent[i];
    while (sent < queue.size()) {
      const long long n = pipe_write_some(child, i, queue.data() + sent, queue.size() - sent);
      if (n > 0) {
        sent += size_t(n);
        total += n;
        continue;
      }
      if (n == 0) break;
      why = closed_reason(child);
      return -1;
    }
    if (sent == queue.size()) {
      queue.clear();
      sent = 0;
    }
  }
  return total;
}

void close_pipes(ChildProcess& child) {
  close_input_pipes(child);
  child.pending.clear();
  child.sent.clear();
}

}  // namespace

std::chrono::milliseconds child_stall_limit() {
  if (const char* text = std::getenv("RETRACE_CHILD_STALL_MS")) {
    const long ms = std::strtol(text, nullptr, 10);
    if (ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(CHILD_STALL_SECONDS);
}

ChildResult child_feed(ChildProcess& child, int pipe, const void* data, size_t size, size_t keep, std::string& why) {
  if (pipe < 0 || size_t(pipe) >= child.fds.size()) {
    why = child.name + " is not running";
    return ChildResult::failed;
  }
  std::vector<uint8_t>& queue = child.pending[size_t(pipe)];
  size_t& sent = child.sent[size_t(pipe)];
  if (sent > 0 && sent >= queue.size() / 2) {
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(sent));
    sent = 0;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (size > 0) queue.insert(queue.end(), bytes, bytes + size);
  const std::chrono::milliseconds stall = child_stall_limit();
  Idle idle;
  for (;;) {
    const long long written = pump(child, why);
    if (written < 0) return ChildResult::failed;
    if (written > 0) idle.progress();
    else idle.count();
    if (queue.size() - sent <= keep) return ChildResult::ok;
    if (close_requested.load()) return ChildResult::interrupted;
    int status = 0;
    if (child_reaped(child, status)) {
      why = child.name + " " + describe_exit(status);
      return ChildResult::failed;
    }
    if (child.said_something && idle.waited > AFTER_WORDS) {
      why = child.name + " reported an error and took nothing more";
      return ChildResult::failed;
    }
    if (idle.waited > stall) {
      why = child.name + " took nothing for " + duration_text(stall) + " (stopped or hung)";
      return ChildResult::failed;
    }
    if (!wait_for_pipes(child, WAIT_MS)) {
      why = std::string("cannot wait for ") + child.name + ": " + std::strerror(errno);
      return ChildResult::failed;
    }
    copy_errors(child);
  }
}

ChildResult child_finish(ChildProcess& child, const std::string& output, std::string& why) {
  ChildResult result = ChildResult::ok;
  for (size_t i = 0; i < child.fds.size() && result == ChildResult::ok; ++i)
    result = child_feed(child, int(i), nullptr, 0, 0, why);
  if (result != ChildResult::ok) {
    child_kill(child);
    return result;
  }
  close_pipes(child);
  const std::chrono::milliseconds stall = child_stall_limit();
  Idle idle;
  long long size = -1;
  for (;;) {
    wait_for_pipes(child, WAIT_MS);
    if (copy_errors(child)) idle.progress();
    else idle.count();
    int status = 0;
    if (child_reaped(child, status)) {
      copy_errors(child);
      child_kill(child);   // closes what is left
      if (exit_status_ok(status)) return ChildResult::ok;
      why = child.name + " " + describe_exit(status);
      return ChildResult::failed;
    }
    if (const long long now = file_size(output.c_str()); now >= 0 && now != size) {
      size = now;
      idle.progress();
    }
    if (close_requested.load()) {
      child_kill(child);
      return ChildResult::interrupted;
    }
    if (idle.waited > stall) {
      child_kill(child);
      why = child.name + " did not finish: nothing written for " + duration_text(stall) + " (stopped or hung)";
      return ChildResult::failed;
    }
  }
}

