#include "demo/output_paths.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The folder a path's file goes into, as the user would read it.
fs::path folder_of(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

std::string folder_problem(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return "the folder " + folder.string() + " does not exist";
  if (!fs::is_directory(folder, error)) return folder.string() + " is not a folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "the folder " + folder.string() + " is not writable";
  return "";
}

}  // namespace

std::string check_output_path(const char* option, const std::string& path, OutputKind kind) {
  if (path.empty()) return "";
  const std::string named = std::string(option) + " " + path + ": ";
  std::error_code error;
  fs::path p = fs::path(path).lexically_normal();
  if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();   // "frames/"
  if (kind == OutputKind::folder) {
    if (fs::is_directory(p, error))
      return access(p.c_str(), W_OK | X_OK) == 0 ? "" : named + "the folder is not writable";
    if (fs::exists(p, error)) return named + "it exists and is not a folder";
    if (const std::string problem = folder_problem(folder_of(p)); !problem.empty()) return named + problem;
    if (!fs::create_directory(p, error)) return named + "cannot create the folder (" + error.message() + ")";
    return "";
  }
  if (fs::is_directory(p, error)) return named + "it is a folder";
  if (fs::exists(p, error)) return access(p.c_str(), W_OK) == 0 ? "" : named + "the file is not writable";
  fs::path folder = folder_of(p);
  if (kind == OutputKind::file_in_new_folder)
    while (!fs::exists(folder, error) && folder != "." && folder.parent_path() != folder) folder = folder_of(folder);
  if (const std::string problem = folder_problem(folder); !problem.empty()) return named + problem;
  return "";
}

std::string check_output_paths(const std::vector<OutputPath>& paths) {
  for (const OutputPath& p : paths)
    if (std::string message = check_output_path(p.option, *p.path, p.kind); !message.empty()) return message;
  return "";
}

bool has_extension(const std::string& path, const std::vector<std::string>& extensions) {
  const std::string extension = lower(fs::path(path).extension().string());
  for (const std::string& e : extensions)
    if (extension == lower(e)) return true;
  return false;
}
