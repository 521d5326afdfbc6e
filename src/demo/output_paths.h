// The early check of the command line's output paths, before anything is printed or opened:
// a file needs an existing, writable folder (and must not be a folder itself); a folder output
// is created when its parent exists.
#pragma once
#include <string>
#include <vector>

// file_in_new_folder: a file whose missing folders are created when it is written (the nearest
// existing one must be a writable folder).
enum class OutputKind { file, folder, file_in_new_folder };

struct OutputPath {
  const char* option;          // "--trace"
  const std::string* path;     // the option's value; empty: not given
  OutputKind kind;
};

// Empty when the path can be written (a folder output is created); else the message, naming
// the option and the path.
std::string check_output_path(const char* option, const std::string& path, OutputKind kind);

// The first failing path's message, or empty when all can be written.
std::string check_output_paths(const std::vector<OutputPath>& paths);

// Whether path ends in one of the extensions (".mp4"), without regard to case.
bool has_extension(const std::string& path, const std::vector<std::string>& extensions);
