// What the whole-program benchmarks share: one headless run of the demonstration inside the
// benchmark's own process, and runs of the built program as a child process.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "machine/program_end.h"
#include "machine/vclock.h"
#include "machine/vga.h"

namespace bench_run {

struct Exit {
  int status;
};

inline int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The built-in content: RETRACE_DATA overrides the build's own data folder.
inline std::string data_dir() {
  const char* env = std::getenv("RETRACE_DATA");
  return env && *env ? env : RETRACE_BINARY_DIR "/data";
}

inline std::string program() { return RETRACE_BINARY_DIR "/retrace"; }

inline double quanta_to_seconds(int64_t t) {
  return double(t) * DOTS_PER_FRAME / double(QUANTA_PER_RETRACE * DOT_CLOCK_HZ);
}

struct InProcess {
  int status = -1;          // 0 after the natural end
  double wall_s = 0;        // from run_demo's call to its return
  double virtual_s = 0;     // the demonstration's own duration: the virtual clock at the end
  std::string console;      // what it printed on standard output
};

// Runs run_demo() headless in the data folder. Standard output goes to a temporary file for
// the time of the run, so the benchmark's own report stays readable.
inline InProcess run_in_process() {
  InProcess r;
  const std::string dir = data_dir();
  if (chdir(dir.c_str()) != 0) {
    r.console = "cannot change to " + dir;
    return r;
  }
  headless = true;
  vclock_reset();
  set_end_hook(END_EXIT, [](int status) -> int { throw Exit{status}; });
  std::fflush(stdout);
  FILE* capture = std::tmpfile();
  const int saved = dup(1);
  if (capture) dup2(fileno(capture), 1);
  const int64_t start = now_ns();
  try {
    run_demo();
    r.status = 0;
  } catch (const Exit& e) {
    r.status = e.status;
  }
  r.wall_s = double(now_ns() - start) * 1e-9;
  r.virtual_s = quanta_to_seconds(vclock_now());
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (capture) {
    std::rewind(capture);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, capture)) > 0) r.console.append(buf, n);
    std::fclose(capture);
  }
  set_end_hook(END_EXIT, nullptr);
  return r;
}

struct Child {
  int status = -1;             // exit status, or -1 when it did not exit normally
  double wall_s = 0;
  double cpu_s = 0;            // user + system
  long max_rss_kb = 0;
};

// Runs the built program in the data folder with these arguments and environment additions
// (NAME=VALUE); kill_after_s > 0 sends SIGTERM when it runs longer. Output goes to /dev/null.
inline Child run_child(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                       double kill_after_s = 0) {
  Child c;
  const std::string exe = program();
  const std::string dir = data_dir();
  const int64_t start = now_ns();
  const pid_t pid = fork();
  if (pid < 0) return c;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::FILE* null = std::fopen("/dev/null", "w");
    if (null) {
      dup2(fileno(null), 1);
      dup2(fileno(null), 2);
    }
    std::vector<char*> argv{const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  bool killed = false;
  for (;;) {
    const pid_t done = wait4(pid, &wstatus, kill_after_s > 0 ? WNOHANG : 0, &usage);
    if (done == pid) break;
    if (done < 0) return c;
    if (!killed && double(now_ns() - start) * 1e-9 > kill_after_s) {
      kill(pid, SIGTERM);
      killed = true;
    }
    usleep(10000);
  }
  c.wall_s = double(now_ns() - start) * 1e-9;
  c.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  c.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  c.max_rss_kb = usage.ru_maxrss;
  return c;
}

}  // namespace bench_run
