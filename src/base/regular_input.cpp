#include "base/regular_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

#ifdef _WIN32
// Windows knows no sockets or block devices as files, nor descriptors inherited by children.
constexpr int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
constexpr int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode)) return "a character device";
#ifndef _WIN32
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
#endif
  return "something else";
}

}  // namespace

bool open_regular_input(const std::string& path, FILE*& file, std::string& error) {
  file = nullptr;
  const int fd = ::open(path.c_str(), OPEN_FLAGS);
  if (fd < 0) {
    const int open_errno = errno;
    error = std::strerror(open_errno);
    errno = open_errno;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int stat_errno = errno;
    error = std::strerror(stat_errno);
    ::close(fd);
    errno = stat_errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = std::string("it is ") + kind_of(st.st_mode) + ", not a regular file";
    ::close(fd);
    errno = 0;
    return false;
  }
  // Reads of a regular file never wait; the flag goes all the same, so that it reads as usual.
#ifndef _WIN32
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
  file = fdopen(fd, "rb");
  if (!file) {
    const int fdopen_errno = errno;
    error = std::strerror(fdopen_errno);
    ::close(fd);
    errno = fdopen_errno;
    return false;
  }
  return true;
}
