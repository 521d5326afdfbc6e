/*
 * Gives window tests an X display, started on first demand and shared through environment
 * variables. have_x_server first looks for a display already published in the environment; failing
 * that, start_xvfb launches one and waits for its display number on a pipe. The result is cached,
 * so a failed start is not retried in this process.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

// The X server the tests share; a death test's child process finds it in the environment.
constexpr const char* DISPLAY_VARIABLE = "RETRACE_TEST_XVFB_DISPLAY";
pid_t xvfb_pid = -1;

void stop_xvfb() {
  if (xvfb_pid > 0) {
    kill(xvfb_pid, SIGTERM);
    waitpid(xvfb_pid, nullptr, 0);
    xvfb_pid = -1;
  }
}

// Starts Xvfb on a display it chooses itself (-displayfd); empty when that fails.
std::string start_xvfb() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawnp(&xvfb_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, Xvfb holds the last one, so read returns 0 if it dies
  // instead of waiting for the timeout.
  close(fds[1]);
  std::string number;
  if (rc == 0) {
    pollfd p{fds[0], POLLIN, 0};
    char buf[32];
    while (poll(&p, 1, 10000) > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      // A read may return part of the number, so pieces are joined until the newline.
      number.append(buf, size_t(n));
      if (number.find('\n') != std::string::npos) break;
    }
  } else {
    // A failed spawn leaves the pid unspecified; -1 keeps stop_xvfb from signalling it.
    xvfb_pid = -1;
  }
  close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    stop_xvfb();
    return "";
  }
  std::atexit(stop_xvfb);
  return ":" + number;
}

}  // namespace

bool have_x_server() {
  static int state = 0;   // 0 unknown, 1 yes, 2 no
  if (state == 0) {
    std::string display;
    if (const char* d = std::getenv(DISPLAY_VARIABLE)) display = d;
    if (display.empty()) display = start_xvfb();
    if (!display.empty()) {
      setenv(DISPLAY_VARIABLE, display.c_str(), 1);
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    state = display.empty() ? 2 : 1;
  }
  return state == 1;
}

