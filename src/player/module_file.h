// What both music players (libxmp's and the web page's) do alike: read the module file through
// the effect-W reader, and name their error codes.
#pragma once
#include <string>

#include "player/xm_scan.h"

// Reads and scans the module at path: 0, or PLAYER_ERROR_FILE / PLAYER_ERROR_FORMAT with what
// went wrong in detail.
int read_module(const char* path, XmScan& scan, std::string& detail);

// The text of a player error code, for the fatal report.
const char* player_error_text(int code);
