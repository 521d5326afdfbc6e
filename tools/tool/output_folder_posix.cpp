// The output folder through its descriptor (openat and friends): every name is made relative to
// the folder that was opened, even should its path be changed meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/quoted.h"
#include "tool/error.h"
#include "tool/files.h"

namespace {

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Creates name in the folder and fills it; only a name that did not exist is created, and a
// file it made is removed again when the write fails. Returns false for an existing name.
bool create_new(int dir_fd, const std::string& name, const std::vector<uint8_t>& bytes, const std::string& shown) {
  const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw ToolError("cannot create " + shown + ": " + std::strerror(errno));
  }
  const bool written = write_all(fd, bytes);
  const int saved = errno;
  if (::close(fd) != 0 || !written) {
    ::unlinkat(dir_fd, name.c_str(), 0);
    throw ToolError("cannot write " + shown + ": " + std::strerror(written ? errno : saved));
  }
  return true;
}

}  // namespace

OutputFolder::OutputFolder(const std::string& folder) : path(folder) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw ToolError("cannot create the folder " + ::quoted(path));
}

OutputFolder::~OutputFolder() {
  if (fd >= 0) ::close(fd);
}

bool OutputFolder::has(const std::string& name) const {
  struct stat info;
  return ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string OutputFolder::shown(const std::string& name) const {
  // The name first: a long folder path would leave no room for it in one quote.
  return ::quoted(name) + " in " + ::quoted(path);
}

void OutputFolder::write(const std::string& name, const std::vector<uint8_t>& bytes, bool replace) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    throw ToolError(::quoted(name) + " is not a file name");
  if (!replace) {
    if (!create_new(fd, name, bytes, shown(name))) throw ToolError(already_exist_message(*this, {name}));
    return;
  }
  // A temporary name of our own beside it, then one rename: the name ends up a plain file
  // whatever it was (a link is replaced, not followed), and never half written.
  for (int attempt = 0;; ++attempt) {
    const std::string temp = "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
    if (!create_new(fd, temp, bytes, shown(temp))) {
      if (attempt < 100) continue;
      throw ToolError("cannot create a temporary file in " + ::quoted(path));
    }
    if (::renameat(fd, temp.c_str(), fd, name.c_str()) != 0) {
      const int saved = errno;
      ::unlinkat(fd, temp.c_str(), 0);
      throw ToolError("cannot replace " + shown(name) + ": " + std::strerror(saved));
    }
    return;
  }
}

