// The data search: the current folder first, then the one beside the program, the XDG data
// folders, then the installation's.
#include "demo/data_search.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "display/console.h"
#include "display/executable_path.h"
#include "display/program_end.h"
#include "display/vga.h"
#include "display/window.h"

#ifndef RETRACE_INSTALLED_DATA
#define RETRACE_INSTALLED_DATA ""
#endif

DataSearch data_search;

namespace {

// find_data tests entries 0 and 1 by index, while hint_missing_data loops over the whole array, so
// a third file would have to be added to find_data's conditions by hand.
const char* const data_files[] = {"vastsong.xm", "vastel.dat"};

// The error_code overload keeps a missing or unreadable folder from throwing: it just counts as
// not having the file. A directory of that name does not count either.
bool has_file(const std::string& folder, const char* name) {
  std::error_code error;
  return std::filesystem::is_regular_file(std::filesystem::path(folder) / name, error);
}

// Unset and set-but-empty come out alike, and the null getenv returns for an unset name never
// reaches std::string.
std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void add_folder(std::vector<std::string>& folders, const std::string& base, const char* leaf) {
  if (base.empty() || base[0] != '/') return;   // the XDG rules ignore relative paths
  // Trailing slashes go first so that the duplicate test sees one spelling: "/usr/share//" and
  // "/usr/share" both become "/usr/share/retrace". The root keeps its slash and gives "/retrace".
  std::string folder = base;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  folder += leaf;
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

std::string searched_list(const DataSearch& search) {
  std::string text = "the current folder";
  for (const std::string& folder : search.searched) text += ", " + folder;
  return text;
}

// The folder of the running executable, empty when the system does not tell.
std::string program_folder() {
  const std::string exe = executable_path();
  return exe.empty() ? std::string() : std::filesystem::path(exe).parent_path().string();
}

// Set by select_data_folder alone, so a run given --data gets the advice without the list of
// folders.
bool searched_in_vain = false;

// A run that fails while a data file is absent from the folder it reads: the searched folders
// (when the search found none) and what to do about it follow the loader's failure.
int hint_missing_data(int status) {
  if (status == 0) return status;
  std::error_code error;
  bool absent = false;
  // The names are relative, so this looks in whatever folder the process is in as it ends, after
  // any chdir. One missing file is enough.
  for (const char* name : data_files) absent = absent || !std::filesystem::exists(name, error);
  if (!absent) return status;
  if (searched_in_vain)
    console_error("vastsong.xm and vastel.dat were looked for in " + searched_list(data_search));
  console_error("run from build/data, pass --data DIR, or make the built-in content with "
                "`retrace-tool assets DIR`");
  return status;
}

}  // namespace

std::vector<std::string> data_search_folders(const DataSearchEnvironment& env) {
  std::vector<std::string> folders;
  if (!env.beside.empty() && env.beside[0] == '/') folders.push_back(env.beside);
  // A relative XDG_DATA_HOME counts as unset: "data" with HOME "/home/u" gives
  // "/home/u/.local/share/retrace".
  if (!env.xdg_data_home.empty() && env.xdg_data_home[0] == '/')
    add_folder(folders, env.xdg_data_home, "retrace");
  else if (!env.home.empty())
    add_folder(folders, env.home + "/.local/share", "retrace");
  const std::string dirs = env.xdg_data_dirs.empty() ? "/usr/local/share:/usr/share" : env.xdg_data_dirs;
  size_t start = 0;
  // With "/a:/b" start goes 0, 3, 6 and the loop ends past size 5. Empty entries, as in "/a::/b",
  // are dropped by add_folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    add_folder(folders, dirs.substr(start, end - start), "retrace");
    start = end + 1;
  }
  if (!env.installed.empty() && env.installed[0] == '/' &&
      std::find(folders.begin(), folders.end(), env.installed) == folders.end())
    folders.push_back(env.installed);
  return folders;
}

DataSearch find_data(const std::string& current_folder, const DataSearchEnvironment& env) {
  DataSearch search;
  // One file here is enough to stay: the program then reads (or misses) the pair here, as ever.
  if (has_file(current_folder, data_files[0]) || has_file(current_folder, data_files[1])) {
    search.folder = current_folder;
    search.current = true;
    return search;
  }
  for (const std::string& folder : data_search_folders(env)) {
    // Recorded before the test, so the folder that is chosen is also the last one listed.
    search.searched.push_back(folder);
    if (has_file(folder, data_files[0]) && has_file(folder, data_files[1])) {
      search.folder = folder;
      break;
    }
  }
  return search;
}

DataSearchEnvironment data_search_environment() {
  DataSearchEnvironment env;
  env.xdg_data_home = environment_value("XDG_DATA_HOME");
  env.home = environment_value("HOME");
  env.xdg_data_dirs = environment_value("XDG_DATA_DIRS");
  if (environment_value("RETRACE_NO_INSTALLED_DATA").empty()) {
    env.installed = RETRACE_INSTALLED_DATA;
    env.beside = program_folder();
    // An empty program folder must stay empty; with the suffix it would become the absolute path
    // "/data" and be searched.
    if (!env.beside.empty()) env.beside += "/data";
  }
  return env;
}

DataSearch find_data_here() {
  std::error_code error;
  // If the current folder cannot be determined, the search goes on from "." instead of throwing.
  const std::filesystem::path here = std::filesystem::current_path(error);
  return find_data(error ? std::string(".") : here.string(), data_search_environment());
}

void select_data_folder() {
  data_search = find_data_here();
  // Nothing changes folder when the current one was chosen. A failed chdir is treated like an
  // empty search. The change is process-wide, so relative paths from the command line must be
  // opened or made absolute before this call.
  if (!data_search.current && (data_search.folder.empty() || chdir(data_search.folder.c_str()) != 0)) {
    data_search.folder.clear();
    searched_in_vain = true;
  }
  hud_set_data_folder(data_search.folder);
}

void hint_missing_data_at_end() { set_end_hook(END_HINT, hint_missing_data); }

std::string data_search_summary(const DataSearch& search) {
  if (search.folder.empty()) return "data: not found in " + searched_list(search);
  return "data: " + search.folder;
}
