/*
 * Asks the system for the path of the running program: through dyld on macOS, through the
 * /proc/self/exe link elsewhere.
 */
#include "display/executable_path.h"

#include <filesystem>
#include <system_error>

#if defined(__APPLE__)
#include <mach-o/dyld.h>

#include <cstdint>
#include <vector>
#endif

std::string executable_path() {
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
  // A path that could not be resolved comes back empty, not as an exception.
  return error ? std::string() : exe.string();
}
