// Where the two data files come from when no --data names a folder: the current folder if it
// holds either of them, otherwise the first of the program's own, the user's, the system's and
// the installation's data folders that holds both.
#pragma once
#include <string>
#include <vector>

// The environment the search reads, as values (empty = unset), so tests can give their own.
struct DataSearchEnvironment {
  std::string xdg_data_home;   // $XDG_DATA_HOME
  std::string home;            // $HOME
  std::string xdg_data_dirs;   // $XDG_DATA_DIRS
  std::string beside;          // the data folder beside the executable, empty = not searched
  std::string user;            // the system's own user data folder (Windows), empty = none
  std::string installed;       // the installation's share/retrace, empty = not searched
};

struct DataSearch {
  std::string folder;                 // where to read the files; empty when no folder has both
  bool current = false;               // the current folder (one or both files are there)
  std::vector<std::string> searched;  // the folders looked at after the current one, in order
};

// The folders after the current one, in search order, without repeats: the one beside the
// executable, the system's user data folder (Windows: %LOCALAPPDATA%\retrace), $XDG_DATA_HOME/retrace (default ~/.local/share/retrace), each $XDG_DATA_DIRS entry
// + /retrace (default /usr/local/share:/usr/share), then the installed one. Relative entries are
// ignored.
std::vector<std::string> data_search_folders(const DataSearchEnvironment& env);

// The search from the given current folder.
DataSearch find_data(const std::string& current_folder, const DataSearchEnvironment& env);

// The process's own environment: the folder beside the executable is the executable's folder
// (executable_path) + /data. RETRACE_NO_INSTALLED_DATA (set and not empty) leaves out both
// folders that come with the program, the one beside it and the installation's, so that only the
// environment's remain.
DataSearchEnvironment data_search_environment();

// The search from the process's current folder in its own environment.
DataSearch find_data_here();

// What the process found, set by select_data_folder (for the heads-up line and --version).
extern DataSearch data_search;

// With no --data: runs the search from the current folder and changes into the folder found.
// When none holds both files the program starts in the current folder as before (and fails with
// its usual message); the searched folders are then listed on standard error as it ends.
void select_data_folder();

// From now on, a failing end while a data file is missing from the current folder adds on
// standard error the folders searched (if the search found none) and a hint what to do.
void hint_missing_data_at_end();

// "data: FOLDER" or "data: not found in FOLDER, FOLDER..." for --version.
std::string data_search_summary(const DataSearch& search);
