/*
 * Loads a whole module file into memory, has xm_scan check it and fill the scan, and turns each
 * failure into a code plus a detail naming the path. The code's general wording comes from
 * player_error_text, and player_fatal appends the detail to it.
 */
#include "player/module_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/quoted.h"
#include "base/regular_input.h"
#include "player/player.h"

int read_module(const char* path, XmScan& scan, std::string& detail) {
  FILE* in = nullptr;
  std::string error;
  if (!open_regular_input(path, in, error)) {
    detail = "cannot open " + quoted(path) + ": " + error;
    return PLAYER_ERROR_FILE;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
  const bool read_failed = std::ferror(in) != 0;
  // Saved before fclose, which may overwrite errno.
  const int read_errno = errno;
  std::fclose(in);
  if (read_failed) {
    detail = "cannot read " + quoted(path) + ": " + std::strerror(read_errno);
    return PLAYER_ERROR_FILE;
  }
  if (!xm_scan(bytes.data(), bytes.size(), scan, error)) {
    detail = quoted(path) + ": " + error;
    return PLAYER_ERROR_FORMAT;
  }
  return PLAYER_OK;
}

const char* player_error_text(int code) {
  switch (code) {
    case PLAYER_ERROR_FILE: return "cannot read the module";
    case PLAYER_ERROR_FORMAT: return "not a valid XM module";
    case PLAYER_ERROR_LOAD: return "cannot load the module";
    case PLAYER_ERROR_RATE: return "unsupported mixing rate";
    case PLAYER_ERROR_START: return "cannot start playback";
    case PLAYER_ERROR_STATE: return "the player is not playing";
    case PLAYER_ERROR_SONG_END: return "the song does not reach the end of the demonstration";
    default: return "unknown error";
  }
}
