/*
 * Starts other programs without a shell, feeds them through pipes and waits for their end.
 * spawn_program_with_pipes hands back non-blocking descriptors; write_all then pushes data into
 * one of them and meanwhile passes on what the program says on its standard error. To finish, the
 * writing ends must be closed before wait_program, or a program that reads to the end of its input
 * would never exit; kill_program stops it early.
 */
#include "display/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets an empty last entry count, which means the current folder: "/usr/bin:" has 9
  // characters, and the round with start 9 looks in ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

pid_t spawn_program(const std::vector<std::string>& args, FILE** stdin_pipe) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (stdin_pipe) {
    if (pipe(fds) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // A copy of the writing end left in the child would keep its standard input from ever ending.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (stdin_pipe) {
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      return -1;
    }
    *stdin_pipe = fdopen(fds[1], "wb");
  }
  return rc == 0 ? pid : -1;
}

pid_t spawn_program_with_pipes(const std::vector<std::string>& args, int count, std::vector<int>& write_fds,
                               int& error_fd) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<int> read_fds;
  write_fds.clear();
  auto close_all = [&] {
    for (int fd : read_fds) close(fd);
    for (int fd : write_fds) close(fd);
    read_fds.clear();
    write_fds.clear();
  };
  for (int i = 0; i < count; ++i) {
    int fds[2];
    // Close-on-exec everywhere: the child keeps only the descriptors it is given below.
    if (pipe2(fds, O_CLOEXEC) != 0) {
      close_all();
      return -1;
    }
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);   // room for several frames; best effort
    // The read end above every descriptor number it may be given, so no copy overwrites another.
    const int high = fcntl(fds[0], F_DUPFD_CLOEXEC, 16);
    close(fds[0]);
    if (high < 0) {
      close(fds[1]);
      close_all();
      return -1;
    }
    read_fds.push_back(high);
    write_fds.push_back(fds[1]);
  }
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    close_all();
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Pipe 0 becomes standard input and pipe 1 descriptor 3; 1 and 2 are passed over as the output
  // streams. The copies lose the close-on-exec flag and so survive into the program.
  for (int i = 0; i < count; ++i) posix_spawn_file_actions_adddup2(&actions, read_fds[i], i == 0 ? 0 : 2 + i);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's reading ends closed, a write fails once the program has gone, instead of
  // filling a pipe that nobody reads.
  for (int fd : read_fds) close(fd);
  read_fds.clear();
  close(errors[1]);
  if (rc != 0) {
    close(errors[0]);
    close_all();
    return -1;
  }
  // This affects the parent's side only; the program's ends are separate open files and stay
  // blocking.
  for (int fd : write_fds) fcntl(fd, F_SETFL, O_NONBLOCK);
  fcntl(errors[0], F_SETFL, O_NONBLOCK);
  error_fd = errors[0];
  return pid;
}

bool drain_errors(int error_fd) {
  bool quiet = true;
  char text[4096];
  for (;;) {
    const ssize_t n = read(error_fd, text, sizeof text);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the end of the pipe; on a non-blocking descriptor EAGAIN also ends the loop, with
    // nothing more to read for now.
    if (n <= 0) return quiet;
    quiet = false;
    if (fwrite(text, 1, size_t(n), stderr) != size_t(n)) return quiet;
  }
}

bool write_all(int fd, const void* data, size_t size, int error_fd) {
  using Clock = std::chrono::steady_clock;
  static bool complained = false, error_closed = false;
  static Clock::time_point complained_at;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n > 0) {
      p += n;
      size -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    if (complained && Clock::now() - complained_at > std::chrono::seconds(1)) return false;
    // poll skips a descriptor of -1. A closed error pipe would otherwise report its hang-up every
    // time, and the wait would return at once.
    pollfd waits[2] = {{fd, POLLOUT, 0}, {error_closed ? -1 : error_fd, POLLIN, 0}};
    if (poll(waits, 2, 200) < 0 && errno != EINTR) return false;
    if (waits[1].revents) {
      const bool quiet = drain_errors(error_fd);
      if (waits[1].revents & POLLHUP) error_closed = true;   // its standard error closed: it is ending
      if ((!quiet || error_closed) && !complained) {
        complained = true;
        complained_at = Clock::now();
      }
    }
    if (waits[0].revents & (POLLERR | POLLHUP)) return false;
  }
  return true;
}

bool wait_program(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A program ended by a signal did not exit by itself and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void kill_program(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}
