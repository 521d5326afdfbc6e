/*
 * Answers the shared code's questions to the system through POSIX calls, with separate branches
 * for Linux and Apple. Results come back as plain values, and a failed file call leaves its errno
 * for the caller. Two pieces of state outlive a call: the interrupt callback, which the signal
 * handler reads, and the terminal settings, which terminal_keys_begin saves and terminal_keys_end
 * puts back. terminal_read_byte delivers single keys between those two calls.
 */
#include "base/system.h"

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

std::string program_folder() {
  std::error_code error;
#if defined(__APPLE__)
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);   // tells the size it needs
  std::vector<char> name(size + 1, '\0');
  if (_NSGetExecutablePath(name.data(), &size) != 0) return {};
  const std::filesystem::path exe = std::filesystem::canonical(name.data(), error);
#else
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
  return error ? std::string() : exe.parent_path().string();
}

std::string settings_file_path() {
  // An empty XDG_CONFIG_HOME counts as unset: with HOME=/home/user the result is then
  // /home/user/.config/retrace/retrace.ini.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config && *config) base = config;
  else if (const char* home = std::getenv("HOME")) base = std::filesystem::path(home) / ".config";
  else return "";
  return (base / "retrace" / "retrace.ini").string();
}

std::string user_data_folder() { return ""; }

bool absolute_path_text(const std::string& path) { return !path.empty() && path[0] == '/'; }

bool change_folder(const std::string& folder) { return chdir(folder.c_str()) == 0; }

bool standard_input_is_terminal() { return isatty(STDIN_FILENO) != 0; }

int terminal_columns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
}

bool can_write(const std::string& path, bool folder) {
  // Creating a file in a folder takes search permission as well as write permission, hence X_OK
  // for folders.
  return access(path.c_str(), folder ? W_OK | X_OK : W_OK) == 0;
}

FileIdentity file_identity(const std::string& path) {
  FileIdentity id;
  struct stat st {};
  // stat follows symlinks, so a link and its target get the same identity; when it fails, exists
  // stays false.
  if (stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.device = S_ISCHR(st.st_mode);
  id.volume = uint64_t(st.st_dev);
  id.index = uint64_t(st.st_ino);
  return id;
}

int create_new_file(const std::string& path) {
  // O_EXCL makes a taken name fail with EEXIST, on which output_create tries another name. The
  // umask narrows the 0666.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
}

// getentropy refuses more than 256 bytes a call, so a larger count gives false.
bool random_bytes(void* bytes, size_t count) { return getentropy(bytes, count) == 0; }

bool move_file(const std::string& from, const std::string& to, bool replace) {
  if (replace) return std::rename(from.c_str(), to.c_str()) == 0;
  // A hard link fails where the name exists: the new name appears whole or not at all.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  // The file has both names by now; dropping the old one completes the move.
  unlink(from.c_str());
  return true;
}

int usable_cores() {
  // hardware_concurrency may give 0 when it cannot tell; the affinity count replaces it where
  // known, and the return raises anything below 1.
  int cores = int(std::thread::hardware_concurrency());
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
#endif
  return cores < 1 ? 1 : cores;
}

void use_fine_timers() {
#ifdef __linux__
  // Sleeps may end up to the timer slack late (50 us by default); threads started from here on
  // (the flow's) inherit the smaller slack.
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
}

bool standard_streams_shared() {
  struct stat out {}, err {};
  return fstat(1, &out) == 0 && fstat(2, &err) == 0 && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

bool standard_error_is_terminal() { return isatty(2) != 0; }

// Has to run before other files are opened, or one of them could take a free number from 0 to 2.
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Read-only on standard output, so that writing there fails and is reported.
    const int null = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
    // open takes the lowest free number, and going upwards that is normally fd itself; only
    // another number needs moving, and the spare is then closed.
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

void console_use_utf8() {}

namespace {
void (*interrupt_request)() = nullptr;
}

void on_interrupt_requests(void (*request)()) {
  // Set before the handlers are installed, because they call it without a null check.
  interrupt_request = request;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action{};
    action.sa_handler = [](int) { interrupt_request(); };
    sigemptyset(&action.sa_mask);
    // Lets an interrupted blocking read carry on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
  }
  // A closed pipe on standard output (or a child's input) is a failed write, reported as one.
  signal(SIGPIPE, SIG_IGN);
}

std::FILE* memory_stream(const void* data, size_t size) {
  // fmemopen wants a non-null buffer even for no bytes.
  static char empty_buffer[1];
  void* buffer = data ? const_cast<void*>(data) : static_cast<void*>(empty_buffer);
  return fmemopen(buffer, size, "rb");
}

namespace {
termios saved_terminal{};
bool terminal_raw = false;
}  // namespace

bool terminal_keys_begin() {
  terminal_raw = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
  if (!terminal_raw) return false;
  termios raw = saved_terminal;
  // Without ICANON bytes arrive before Enter is pressed. ISIG is left as it was, so Ctrl+C can
  // still raise SIGINT.
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
  // A read waits for one byte and has no timer of its own; the time limit is left to poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  return true;
}

void terminal_keys_end() {
  if (terminal_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  terminal_raw = false;
}

int terminal_read_byte(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A signal also ends the wait with -1, since poll is not restarted even under SA_RESTART.
  if (poll(&p, 1, timeout_ms) <= 0) return -1;
  unsigned char c;
  // Reads past stdio, whose buffer could hold bytes that poll does not see. A byte comes back as 0
  // to 255, apart from the negative codes.
  return read(STDIN_FILENO, &c, 1) == 1 ? c : -2;
}
