/*
 * Reads and writes whole files through C stdio, turning each failed open, read, write or close
 * into a ToolError that quotes the path, and words the refusal to overwrite existing files.
 */
#include "tool/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/quoted.h"
#include "tool/error.h"

std::vector<uint8_t> read_file_bytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw ToolError("cannot open " + ::quoted(path));
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 at the end and on an error alike; only ferror tells them apart, and it must be
  // asked before fclose.
  const bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) throw ToolError("cannot read " + ::quoted(path));
  return bytes;
}

void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw ToolError("cannot create " + ::quoted(path));
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that it runs even after a failed write. It flushes buffered bytes, so a
  // full disk may show only here.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok) throw ToolError("cannot write " + ::quoted(path));
}

// names must hold at least one name.
std::string already_exist_message(const OutputFolder& folder, const std::vector<std::string>& names) {
  if (names.size() == 1) return ::quoted(names[0]) + " already exists in " + ::quoted(folder.path) +
                                " (give --force to replace it)";
  return ::quoted(names[0]) + " and " + std::to_string(names.size() - 1) + " more already exist in " +
         ::quoted(folder.path) + " (give --force to replace them)";
}
