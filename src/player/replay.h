// --replay TRACE: the flow runs on the virtual clock, its music status and sync commands taken
// from the trace's S and C lines instead of a module, and every line it writes is compared
// with the trace's: presented frames, palette uploads and all the rest.
#pragma once
#include <string>

// Reads the trace and installs the replay (trace observer, player clock, end of program).
// false with a message in error when the trace cannot be read or is not a trace.
bool replay_start(const std::string& path, std::string& error);
// Cuts a trace's text into the replay's segments (the first half of replay_start).
bool replay_parse(const std::string& text, std::string& error);
