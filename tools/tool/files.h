// Whole-file reading and writing for the tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> read_file_bytes(const std::string& path);
void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A folder the tools write named files into (extract, assets): every name is one path
// component, and nothing is ever written through a link.
struct OutputFolder {
  std::string path;
  int fd = -1;
  // Opens the folder, creating it (and its parents) when missing.
  explicit OutputFolder(const std::string& path);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // True when the folder holds anything of that name: a file, a folder, a link (even a dangling one).
  bool has(const std::string& name) const;
  // Writes a new file. Without replace an existing name is refused (a link too); with it the
  // bytes go to a temporary file that is renamed over the name, so a link there is replaced,
  // never followed.
  void write(const std::string& name, const std::vector<uint8_t>& bytes, bool replace) const;
  // A name inside the folder as messages show it: "name" in "folder".
  std::string shown(const std::string& name) const;
};

// "x" already exists in "dir" / "x" and N more already exist in "dir"; with the option that
// replaces them.
std::string already_exist_message(const OutputFolder& folder, const std::vector<std::string>& names);
