// Running the built program in a folder of its own, for the end-to-end tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace run_program {

namespace fs = std::filesystem;

inline const std::string bin = RETRACE_BINARY_DIR;
inline const std::string data = bin + "/data";

struct Outcome {
  int status;      // exit status; -1 when it ended by a signal (a crash) or was killed as hung
  std::string out, err;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether the built-in content is there to run on.
inline bool have_content() { return fs::exists(data + "/vastel.dat") && fs::exists(data + "/vastsong.xm"); }

// An empty folder for the running test: build/test-files/PREFIX + the test's name.
inline fs::path fresh_test_folder(const std::string& prefix) {
  const fs::path dir = fs::path(bin) / "test-files" /
                       (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Exit status of a shell command, -1 if it did not exit.
inline int status_of(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Standard output of a shell command.
inline std::string output_of(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// With neither data file in its folder the program searches the data folders: the runs search
// none that exist, so that content installed on the machine cannot change a result.
inline const std::string no_data_search =
    "XDG_DATA_HOME=/nonexistent XDG_DATA_DIRS=/nonexistent RETRACE_NO_INSTALLED_DATA=1 ";

// Window runs read the remembered settings: the runs read them from a folder that holds none, so
// that settings the user saved cannot change a result (a test of the settings names its own).
inline const std::string no_user_settings = "XDG_CONFIG_HOME='" + bin + "/test-files/no-settings' ";

// Runs retrace in dir through the shell: env (prefix words such as "VAR=x" or "env -u X") comes
// first; at most limit seconds.
inline Outcome run_in(const fs::path& dir, const std::string& args, const std::string& env = "", int limit = 120) {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
  const int status = status_of("cd '" + dir.string() + "' && " + no_data_search + no_user_settings + env + " timeout -s KILL " + std::to_string(limit) +
                               " '" + bin + "/retrace' " + args + " >'" + out.string() + "' 2>'" + err.string() +
                               "' </dev/null");
  // timeout reports a killed child as 137 (or 128 + signal): a crash or a hang, not an answer.
  return {status >= 128 && status != 255 ? -1 : status, read_file(out), read_file(err)};
}

// Runs retrace in a window on an X server of its own (xvfb-run, SDL's dummy audio). The status
// is the program's own, written from inside: xvfb-run's exit status also reports its own
// clean-up, which can fail on a busy machine.
inline Outcome run_in_window(const fs::path& dir, const std::string& args, int limit = 120) {
  const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt", status_file = dir / "status.txt";
  fs::remove(status_file);
  status_of("cd '" + dir.string() + "' && " + no_data_search + no_user_settings +
            "SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software timeout -s KILL " + std::to_string(limit) +
            " xvfb-run -a sh -c '\"$0\" \"$@\" >stdout.txt 2>stderr.txt </dev/null; echo $? >status.txt' '" + bin +
            "/retrace' " + args);
  const std::string status = read_file(status_file);
  return {status.empty() ? -1 : std::stoi(status), read_file(out), read_file(err)};
}

}  // namespace run_program
