#include "capture/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "machine/program_end.h"

extern char** environ;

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
  if (child.error_fd < 0) return false;
  bool said = false;
  char text[4096];
  for (;;) {
    const ssize_t n = read(child.error_fd, text, sizeof text);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      said = true;
      console_print_error(std::string(text, size_t(n)));
      continue;
    }
    if (n == 0 || errno != EAGAIN) {
      close(child.error_fd);
      child.error_fd = -1;
      said = true;
    }
    break;
  }
  if (said) child.said_something = true;
  return said;
}

// Reaps the child when it has exited; why then says how it ended.
bool reaped(ChildProcess& child, int& status) {
  if (child.pid <= 0) return false;
  pid_t r;
  do r = waitpid(child.pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r != child.pid) return false;
  child.pid = -1;
  return true;
}

// The child closed a pipe: it is ending or has ended. A moment for its exit status, which
// says more than the closed pipe.
std::string closed_reason(ChildProcess& child) {
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (reaped(child, status)) return child.name + " " + describe_exit(status);
    usleep(10000);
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
      const ssize_t n = write(child.fds[i], queue.data() + sent, queue.size() - sent);
      if (n > 0) {
        sent += size_t(n);
        total += n;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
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
  for (int fd : child.fds) close(fd);
  child.fds.clear();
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

std::string describe_exit(int status) {
  if (WIFEXITED(status)) return "ended with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "was killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  return "ended";
}

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool spawn_child(const std::vector<std::string>& args, int count, ChildProcess& child) {
  child = ChildProcess{};
  child.name = args[0].substr(args[0].rfind('/') + 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<int> read_fds;
  auto close_all = [&] {
    for (int fd : read_fds) close(fd);
    read_fds.clear();
    close_pipes(child);
  };
  for (int i = 0; i < count; ++i) {
    int fds[2];
    // Close-on-exec everywhere: the child keeps only the descriptors it is given below.
    if (pipe2(fds, O_CLOEXEC) != 0) {
      close_all();
      return false;
    }
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);   // room for several frames; best effort
    // The read end above every descriptor number it may be given, so no copy overwrites another.
    const int high = fcntl(fds[0], F_DUPFD_CLOEXEC, 16);
    close(fds[0]);
    if (high < 0) {
      close(fds[1]);
      close_all();
      return false;
    }
    read_fds.push_back(high);
    child.fds.push_back(fds[1]);
  }
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    close_all();
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < count; ++i) posix_spawn_file_actions_adddup2(&actions, read_fds[i], i == 0 ? 0 : 2 + i);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  // Its standard output is not this program's to share (and in a process group of its own it
  // must not write to the terminal).
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Its own process group: the terminal's Ctrl+C is this program's to handle. The signals this
  // program catches or ignores go back to their default actions in the child.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  for (int fd : read_fds) close(fd);
  read_fds.clear();
  close(errors[1]);
  if (rc != 0) {
    close(errors[0]);
    close_all();
    return false;
  }
  // A child that ends closes its pipes: writing to them then fails with EPIPE instead of
  // ending this program.
  signal(SIGPIPE, SIG_IGN);
  for (int fd : child.fds) fcntl(fd, F_SETFL, O_NONBLOCK);
  fcntl(errors[0], F_SETFL, O_NONBLOCK);
  child.pid = pid;
  child.error_fd = errors[0];
  child.pending.resize(size_t(count));
  child.sent.resize(size_t(count));
  return true;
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
    if (reaped(child, status)) {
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
    std::vector<pollfd> waits;
    for (size_t i = 0; i < child.fds.size(); ++i)
      if (child.sent[i] < child.pending[i].size()) waits.push_back({child.fds[i], POLLOUT, 0});
    if (child.error_fd >= 0) waits.push_back({child.error_fd, POLLIN, 0});
    if (poll(waits.data(), nfds_t(waits.size()), WAIT_MS) < 0 && errno != EINTR) {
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
  off_t size = -1;
  for (;;) {
    pollfd wait{child.error_fd, POLLIN, 0};
    if (child.error_fd >= 0) poll(&wait, 1, WAIT_MS);
    else usleep(20000);
    if (copy_errors(child)) idle.progress();
    else idle.count();
    int status = 0;
    if (reaped(child, status)) {
      copy_errors(child);
      child_kill(child);   // closes what is left
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ChildResult::ok;
      why = child.name + " " + describe_exit(status);
      return ChildResult::failed;
    }
    struct stat st{};
    if (stat(output.c_str(), &st) == 0 && st.st_size != size) {
      size = st.st_size;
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

void child_kill(ChildProcess& child) {
  close_pipes(child);
  if (child.error_fd >= 0) close(child.error_fd);
  child.error_fd = -1;
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child.pid = -1;
}
