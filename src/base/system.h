// What the shared code asks of the operating system, in one place: system_posix.cpp answers on
// Linux (and other POSIX systems), system_win.cpp on Windows; CMake links the one that fits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The folder of the running executable; empty when the system does not tell.
std::string program_folder();
// The settings file: $XDG_CONFIG_HOME/retrace/retrace.ini (default ~/.config/...) on POSIX,
// %APPDATA%\retrace\retrace.ini on Windows; empty when neither base is known.
std::string settings_file_path();
// The user's own data folder where the system has one beside the XDG ones (Windows:
// %LOCALAPPDATA%\retrace); empty on POSIX.
std::string user_data_folder();
// Whether a path is absolute in the system's own sense (C:\... on Windows).
bool absolute_path_text(const std::string& path);

bool change_folder(const std::string& folder);
bool standard_input_is_terminal();
// Standard output's width in columns when it is a terminal, else 0.
int terminal_columns();

// Whether the program may create files in the folder (folder) or write the file (not folder).
bool can_write(const std::string& path, bool folder);

// What a path names, to tell whether two paths are one file.
struct FileIdentity {
  bool exists = false;
  bool device = false;   // a character device (written in place)
  uint64_t volume = 0;
  uint64_t index = 0;
};
FileIdentity file_identity(const std::string& path);

// Creates a file that must not exist yet (never through a symlink) for writing, as a C runtime
// descriptor; -1 with errno set (EEXIST when the name is taken). On Windows the file may be
// deleted or renamed while open, as on POSIX.
int create_new_file(const std::string& path);

// Unpredictable bytes from the system; false when it has none to give.
bool random_bytes(void* bytes, size_t count);
// Renames from over to (replace) or only where to does not exist yet (not replace; errno is then
// EEXIST). A file at to is replaced in one step, never left half there.
bool move_file(const std::string& from, const std::string& to, bool replace);

// The processors this process may run on (its affinity), at least 1.
int usable_cores();

// Sleeps and timers as fine as the system allows (the retrace pacing wakes every 14 ms).
void use_fine_timers();

// Standard output and standard error reach the same file (one terminal, pipe or file).
bool standard_streams_shared();
bool standard_error_is_terminal();
// Opens the null device on standard input, output or error where they are closed.
void keep_standard_descriptors();
// Console text is UTF-8 (Windows' console otherwise shows it in its own code page).
void console_use_utf8();
// Calls request (which must only set an atomic flag) on Ctrl+C, SIGTERM and SIGHUP, or the
// console's close and Ctrl+Break on Windows; a closed pipe is a failed write, not the end.
void on_interrupt_requests(void (*request)());

// A read-only stream over size bytes at data, which must outlive it (fmemopen where the C library
// has it); nullptr when it cannot be made.
std::FILE* memory_stream(const void* data, size_t size);

// Standard input's keys one byte at a time, unechoed (the sound set-up's dialog): false when it
// is not a terminal. Arrow keys come as their escape sequences.
bool terminal_keys_begin();
void terminal_keys_end();
// The next byte from standard input within timeout_ms (-1: no limit); -1 when none came in time,
// -2 at the end of the input.
int terminal_read_byte(int timeout_ms);
