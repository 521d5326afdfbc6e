// Console text. The program's texts are code page 437; they go out as UTF-8 unless --cp437.
//
// The console keeps track of whether the cursor stands at the start of a line: when standard
// output and standard error reach the same place (a terminal, a pipe, a file), the program's own
// messages on standard error begin on a fresh line even after the greeting, which ends without
// one. Standard output is never changed.
#pragma once
#include <string>

extern bool console_cp437;
std::string cp437_to_utf8(const std::string& text);
void console_print(const std::string& cp437_text);       // standard output, flushed; a failure is reported once
void console_print_error(const std::string& text);       // standard error on a fresh line, flushed
void console_error(const std::string& what);              // "retrace: what\n" on standard error
// Standard error: a line that is redrawn in place (a progress bar): begins on a fresh line the
// first time, then returns to the start of its own line; final ends it with a newline.
void console_progress(const std::string& line, bool final);
// Before the program exits: on a terminal, the last line of standard error is finished.
void console_end_line();
// At the start: a closed standard input, output or error is opened on /dev/null (standard output
// read-only, so that its writes fail), so that no file the program opens takes its number; and
// the console shows UTF-8.
void console_keep_standard_descriptors();
// Flushes both streams; false when a write to standard output failed (it was reported on
// standard error).
bool console_output_complete();
// What the console reports of standard error (tests of the line state use pipes).
bool console_stderr_is_terminal();
