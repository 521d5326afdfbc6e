// Output files made safely: the bytes go to a temporary file beside the target, created
// exclusively under an unpredictable name (never through a symlink), and the temporary is
// renamed over the target once complete. The target thus only ever names a whole file, a
// symlink there is replaced rather than followed, and two runs writing one target never mix
// (the last to finish wins). A pipe or a device (/dev/null, /dev/stdout, /dev/fd/N) is written
// in place.
#pragma once
#include <cstdio>
#include <string>

struct OutputFile {
  std::string path;      // the target, absolute
  std::string temp;      // the temporary beside it; empty when written in place
  std::string written;   // where the bytes go: temp, or path when written in place
  std::FILE* file = nullptr;
  bool open = false;     // made and neither committed nor discarded
};

// Whether path is written in place: a pipe or a device, or a name of a descriptor.
bool output_in_place(const std::string& path);

// Makes the temporary file for path (or opens a pipe or device) and opens it as out.file.
// false, with errno set, when it cannot be made.
bool output_create(OutputFile& out, const std::string& path);

// Closes out.file (if still open) and renames the temporary over the target. false when anything
// could not be written or renamed: the temporary is then removed and the target left as it was.
// Without replace, only a target that does not exist yet is made (errno EEXIST otherwise).
bool output_commit(OutputFile& out, bool replace = true);

// Closes out.file and removes the temporary; the target is left as it was.
void output_discard(OutputFile& out);

