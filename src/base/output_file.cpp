#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/system.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Windows passes no descriptors to children by default, and has no terminals to open by accident.
constexpr int IN_PLACE_FLAGS = O_WRONLY | O_BINARY;
#else
constexpr int IN_PLACE_FLAGS = O_WRONLY | O_NOCTTY | O_CLOEXEC;
#endif

// The temporaries neither committed nor discarded yet: removed if the program exits without
// finishing them (a return from main after a failure at start-up, say).
std::mutex pending_mutex;

std::vector<std::string>& pending() {
  static std::vector<std::string> temps;
  return temps;
}

void remove_pending() {
  std::lock_guard<std::mutex> lock(pending_mutex);
  for (const std::string& temp : pending()) unlink(temp.c_str());
  pending().clear();
}

void add_pending(const std::string& temp) {
  std::lock_guard<std::mutex> lock(pending_mutex);
  pending().push_back(temp);
  // Registered after the list exists, so it runs before the list is destroyed.
  static const bool registered = std::atexit(remove_pending) == 0;
  (void)registered;
}

void drop_pending(const std::string& temp) {
  std::lock_guard<std::mutex> lock(pending_mutex);
  std::vector<std::string>& temps = pending();
  temps.erase(std::remove(temps.begin(), temps.end(), temp), temps.end());
}

// Six letters or digits nobody can guess: the kernel's randomness, or the clock and a counter
// should it have none to give.
std::string random_tag() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6];
  if (!random_bytes(bytes, sizeof bytes)) {
    static unsigned counter = 0;
    uint64_t mix = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (uint64_t(getpid()) << 32) ^ (uint64_t(++counter) * 0x9e3779b97f4a7c15ull);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(mix >>= 8);
  }
  std::string tag;
  for (unsigned char b : bytes) tag += alphabet[b % (sizeof alphabet - 1)];
  return tag;
}

// A name for an open descriptor: opened anew, it is the descriptor's file, wherever that is.
bool descriptor_name(const std::string& path) {
  return path == "/dev/stdout" || path == "/dev/stderr" || path.rfind("/dev/fd/", 0) == 0 ||
         path.rfind("/proc/self/fd/", 0) == 0;
}

bool pipe_or_device(mode_t mode) { return S_ISFIFO(mode) || S_ISCHR(mode); }

std::string absolute_path(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(path, ec);
  return (ec ? fs::path(path) : p).lexically_normal().string();
}

// Opens a pipe, a device or a descriptor's file for writing where it is. false when something
// else stands at path by now (it is then made the usual way) or it cannot be opened.
bool open_in_place(OutputFile& out) {
  const int fd = open(out.path.c_str(), IN_PLACE_FLAGS);
  if (fd < 0) return false;
  struct stat st {};
  bool fits = fstat(fd, &st) == 0 && pipe_or_device(st.st_mode);
  // A descriptor that names a file (standard output sent to one): replaced, as a file would be.
  if (!fits && descriptor_name(out.path) && S_ISREG(st.st_mode)) fits = ftruncate(fd, 0) == 0;
  if (fits) out.file = fdopen(fd, "wb");
  if (!out.file) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  out.written = out.path;
  out.open = true;
  return true;
}

}  // namespace

bool output_in_place(const std::string& path) {
  const std::string absolute = absolute_path(path);
  if (descriptor_name(absolute)) return true;
  struct stat st {};
  return stat(absolute.c_str(), &st) == 0 && pipe_or_device(st.st_mode);
}

bool output_create(OutputFile& out, const std::string& path) {
  out = OutputFile{};
  out.path = absolute_path(path);
  if (output_in_place(out.path)) {
    if (open_in_place(out)) return true;
    if (descriptor_name(out.path)) return false;
  }
  const fs::path target(out.path);
  // The target's name, cut so that the temporary's name stays within the 255 bytes allowed.
  const std::string name = target.filename().string().substr(0, 200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = (target.parent_path() / ("." + name + "." + random_tag() + ".part")).string();
    const int fd = create_new_file(temp);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return false;
    out.file = fdopen(fd, "wb");
    if (!out.file) {
      const int error = errno;
      close(fd);
      unlink(temp.c_str());
      errno = error;
      return false;
    }
    out.temp = out.written = temp;
    out.open = true;
    add_pending(temp);
    return true;
  }
  errno = EEXIST;
  return false;
}

bool output_commit(OutputFile& out, bool replace) {
  if (!out.open) return true;
  bool ok = true;
  if (out.file) {
    ok = !std::ferror(out.file);
    ok = std::fclose(out.file) == 0 && ok;
    out.file = nullptr;
  }
  if (!out.temp.empty()) {
    ok = ok && move_file(out.temp, out.path, replace);
    const int error = errno;
    if (!ok) unlink(out.temp.c_str());
    drop_pending(out.temp);
    errno = error;
  }
  out.open = false;
  return ok;
}

void output_discard(OutputFile& out) {
  if (!out.open) return;
  if (out.file) std::fclose(out.file);
  out.file = nullptr;
  if (!out.temp.empty()) {
    unlink(out.temp.c_str());
    drop_pending(out.temp);
  }
  out.open = false;
}
