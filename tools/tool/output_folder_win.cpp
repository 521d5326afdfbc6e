// The output folder by path (Windows has no descriptor-relative calls): each file is written to a
// temporary beside its name and renamed into place by the program's own output files, which
// refuse an existing name unless told to replace it.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/output_file.h"
#include "base/quoted.h"
#include "tool/error.h"
#include "tool/files.h"

namespace fs = std::filesystem;

OutputFolder::OutputFolder(const std::string& folder) : path(folder) {
  std::error_code error;
  fs::create_directories(path, error);
  if (!fs::is_directory(path, error)) throw ToolError("cannot create the folder " + ::quoted(path));
}

OutputFolder::~OutputFolder() = default;

bool OutputFolder::has(const std::string& name) const {
  std::error_code error;
  return fs::exists(fs::symlink_status(fs::path(path) / name, error));
}

std::string OutputFolder::shown(const std::string& name) const {
  // The name first: a long folder path would leave no room for it in one quote.
  return ::quoted(name) + " in " + ::quoted(path);
}

void OutputFolder::write(const std::string& name, const std::vector<uint8_t>& bytes, bool replace) const {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos)
    throw ToolError(::quoted(name) + " is not a file name");
  if (!replace && has(name)) throw ToolError(already_exist_message(*this, {name}));
  OutputFile out;
  if (!output_create(out, (fs::path(path) / name).string()))
    throw ToolError("cannot create " + shown(name) + ": " + std::strerror(errno));
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out.file) == bytes.size();
  if (!written) {
    output_discard(out);
    throw ToolError("cannot write " + shown(name));
  }
  if (!output_commit(out, replace)) {
    if (errno == EEXIST) throw ToolError(already_exist_message(*this, {name}));
    throw ToolError("cannot write " + shown(name) + ": " + std::strerror(errno));
  }
}
