#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture/process_internal.h"

extern char** environ;

long long pipe_write_some(ChildProcess& child, size_t i, const uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t n = write(child.fds[i], data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return errno == EAGAIN ? 0 : -1;
  }
}

long long error_read_some(ChildProcess& child, char* text, size_t size) {
  if (child.error_fd < 0) return 0;
  for (;;) {
    const ssize_t n = read(child.error_fd, text, size);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return 0;
    close(child.error_fd);
    child.error_fd = -1;
    return -1;
  }
}

bool child_reaped(ChildProcess& child, int& status) {
  if (child.pid <= 0) return false;
  pid_t r;
  do r = waitpid(child.pid, &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r != child.pid) return false;
  child.pid = -1;
  return true;
}

bool exit_status_ok(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

bool wait_for_pipes(ChildProcess& child, int ms) {
  std::vector<pollfd> waits;
  for (size_t i = 0; i < child.fds.size(); ++i)
    if (child.sent[i] < child.pending[i].size()) waits.push_back({child.fds[i], POLLOUT, 0});
  if (child.error_fd >= 0) waits.push_back({child.error_fd, POLLIN, 0});
  if (waits.empty()) {
    usleep(20000);
    return true;
  }
  return poll(waits.data(), nfds_t(waits.size()), ms) >= 0 || errno == EINTR;
}

void close_input_pipes(ChildProcess& child) {
  for (int fd : child.fds) close(fd);
  child.fds.clear();
}

long long file_size(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 ? (long long)st.st_size : -1;
}

void sleep_ms(int ms) { usleep(useconds_t(ms) * 1000); }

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

namespace {

// A pipe whose two ends are closed on exec: pipe2 does it at once where there is one (Linux),
// elsewhere (macOS) fcntl right after, before this program starts any child.
bool cloexec_pipe(int fds[2]) {
#ifdef __linux__
  return pipe2(fds, O_CLOEXEC) == 0;
#else
  if (pipe(fds) != 0) return false;
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

}  // namespace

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
    close_input_pipes(child);
  };
  for (int i = 0; i < count; ++i) {
    int fds[2];
    // Close-on-exec everywhere: the child keeps only the descriptors it is given below.
    if (!cloexec_pipe(fds)) {
      close_all();
      return false;
    }
#ifdef F_SETPIPE_SZ
    fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);   // room for several frames; best effort (Linux only)
#endif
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
  if (!cloexec_pipe(errors)) {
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

void child_kill(ChildProcess& child) {
  close_input_pipes(child);
  child.pending.clear();
  child.sent.clear();
  if (child.error_fd >= 0) close(child.error_fd);
  child.error_fd = -1;
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child.pid = -1;
}
