// --replay TRACE: the flow runs on the virtual clock, its music status and sync commands taken
// from the trace's S and C lines instead of a module, and every line it writes is compared
// with the trace's: presented frames, palette uploads and all the rest.
#pragma once
#include <string>

// Reads the trace and installs the replay (trace observer, player clock, end of program); its
// jumps go to scenes 1..scenes.
// false with a message in error when the trace cannot be read. A trace that cannot be followed
// further ends the program with status 2 and the line; a line that differs with status 1.
bool replay_start(const std::string& path, int scenes, std::string& error);
// Reads a whole trace's text as the replay would follow it: false with the line and the reason
// when it could not be followed (the fuzz target's entry).
bool replay_check(const std::string& text, int scenes, std::string& error);
// The --start and --end points the trace's run had (its A line); empty when unset.
void replay_play_range(std::string& start, std::string& end);
