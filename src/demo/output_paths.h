// The early check of the command line's output paths, before anything is printed or opened:
// a file needs an existing, writable folder, where its temporary is made (and must not be a
// folder itself); a folder output is created when its parent exists. No output may be one of the
// files the run reads, nor the file or folder of another output.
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

// A file the run reads: what it is for the message ("the song being played") and the option
// allowed to replace it (--save-settings for the settings file), or nullptr.
struct InputPath {
  const char* what;
  std::string path;
  const char* replaced_by = nullptr;
};

// Empty when the path can be written (a folder output is created); else the message, naming
// the option and the path.
std::string check_output_path(const char* option, const std::string& path, OutputKind kind);

// The first failing path's message, or empty when all can be written. Paths are compared as the
// files they name (another spelling, a symlink, a hard link): an output that is one of inputs or
// names what another output names fails (two folder outputs may be one). Devices (/dev/null) may take several outputs.
std::string check_output_paths(const std::vector<OutputPath>& paths, const std::vector<InputPath>& inputs = {});

// Whether path ends in one of the extensions (".mp4"), without regard to case.
bool has_extension(const std::string& path, const std::vector<std::string>& extensions);
