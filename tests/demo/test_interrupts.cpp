// Runs that are cut short or cannot write: a recording whose frames are larger than the encoder's
// pipe, an encoder that is stopped or killed, the program itself interrupted by a signal, and
// standard output that takes nothing. Each run ends, with the status it reports, and leaves no
// file under a final name it did not complete (and no temporary file at all).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"

extern char** environ;

namespace {

using namespace run_program;
using namespace std::chrono_literals;

// A run of the program in the background: started through the shell, which becomes it.
pid_t start(const fs::path& dir, const std::string& env, const std::string& args) {
  const std::string cmd = "cd '" + dir.string() + "' && exec env " + no_data_search + env + " '" + bin +
                          "/retrace' --headless --data '" + data + "' " + args +
                          " >stdout.txt 2>stderr.txt </dev/null";
  std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(cmd.c_str()), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Its exit status; -1 when it ended by a signal or did not end within limit (it is killed then).
int wait_for(pid_t pid, std::chrono::seconds limit = 90s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The processes that parent started as name (from /proc), by id (the order they started), once
// there are count of them; empty when they do not show up within 10 s.
std::vector<pid_t> children_named(pid_t parent, const std::string& name, size_t count) {
  for (int tries = 0; tries < 500; ++tries) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string stat = read_file(entry.path() / "stat");
      const size_t open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      // After the name: the state, then the parent's id.
      if (stat.substr(open + 1, close - open - 1) == name && std::atoi(stat.c_str() + close + 4) == parent)
        found.push_back(std::atoi(entry.path().filename().c_str()));
    }
    if (found.size() >= count) {
      std::sort(found.begin(), found.end());
      return found;
    }
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

// The first process that parent started as name, or -1.
pid_t child_named(pid_t parent, const std::string& name) {
  const std::vector<pid_t> found = children_named(parent, name, 1);
  return found.empty() ? -1 : found.front();
}

bool running(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// The names in the folder.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

const std::set<std::string> only_console{"stdout.txt", "stderr.txt"};

class Interrupts : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!have_content()) GTEST_SKIP() << "no built-in content";
    dir = fresh_test_folder("retrace_interrupts_");
  }
  void need_ffmpeg() {
    if (status_of("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
      GTEST_SKIP() << "ffmpeg is not installed";
  }
  std::string err() { return read_file(dir / "stderr.txt"); }
  // Each case of a table starts in an empty folder.
  void clear_folder() {
    for (const std::string& name : files_in(dir)) fs::remove_all(dir / name);
  }
};

// At the default scale a resampled RGB frame (960x720, about 2 MB) is larger than the pipe to
// ffmpeg, which wants music before it takes the first frame whole: the frames and the music go
// side by side, and the recording ends.
TEST_F(Interrupts, FramesLargerThanThePipeAreRecorded) {
  need_ffmpeg();
  struct Case {
    std::string file, options, stream;   // width, height, frames (four rows at 70.086 a second)
  };
  for (const Case& c : {Case{"a.mp4", "--aspect --end p0r4", "960,720,35"}, Case{"a.mkv", "--aspect --end p0r4", "960,720,35"},
                        Case{"s.mp4", "--aspect --start p10 --end p10r4", "960,720,34"},
                        Case{"h.mp4", "--height 1080 --pad --end p0r4", "1920,1080,35"}}) {
    SCOPED_TRACE(c.file + " " + c.options);
    const int status = wait_for(start(dir, "", "--video " + c.file + " " + c.options));
    ASSERT_EQ(status, 0) << err();
    EXPECT_EQ(output_of("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=width,height,nb_read_frames -of csv=p=0 '" + (dir / c.file).string() + "'"),
              c.stream + "\n");
  }
}

// ffmpeg ended or stopped from outside while it records: the run ends (status 255) and says so,
// every ffmpeg is gone and neither the video nor a temporary file is left. A stopped or
// interrupted ffmpeg takes nothing more: the run gives up after the stall limit, made short
// here. A .mp4 has two: the pictures' (the first) and the music's (the second).
TEST_F(Interrupts, AnEncoderStoppedOrKilledEndsTheRunAndLeavesNoFile) {
  need_ffmpeg();
  struct Case {
    std::string file;
    int signal;
    size_t encoders = 1, which = 0;
  };
  for (const Case& c : {Case{"x.mkv", SIGTERM}, Case{"x.mp4", SIGTERM, 2}, Case{"x.avi", SIGTERM},
                        Case{"x.mkv", SIGSTOP}, Case{"x.mp4", SIGINT, 2}, Case{"x.avi", SIGKILL},
                        Case{"x.mp4", SIGKILL, 2, 1}, Case{"x.mp4", SIGSTOP, 2, 1}}) {
    SCOPED_TRACE(c.file + " signal " + std::to_string(c.signal) + " encoder " + std::to_string(c.which));
    clear_folder();
    const pid_t run = start(dir, "RETRACE_CHILD_STALL_MS=2000", "--video " + c.file);
    const std::vector<pid_t> encoders = children_named(run, "ffmpeg", c.encoders);
    ASSERT_EQ(encoders.size(), c.encoders);
    std::this_thread::sleep_for(1s);   // recording by now
    kill(encoders[c.which], c.signal);
    const int status = wait_for(run);
    bool left = false;
    for (const pid_t ffmpeg : encoders)
      if (running(ffmpeg)) {
        left = true;
        kill(ffmpeg, SIGKILL);
      }
    EXPECT_EQ(status, 255) << err();
    EXPECT_FALSE(left) << "an ffmpeg is still there";
    EXPECT_NE(err().find("retrace: capture failed: ffmpeg "), std::string::npos) << err();
    EXPECT_EQ(files_in(dir), only_console);
  }
}

// SIGINT, SIGTERM and SIGHUP to a recording run: status 255, the trace ends with its E line, and
// neither the WAV nor the video (nor a temporary file) is left.
TEST_F(Interrupts, ASignalLeavesOnlyTheTraceWithItsEnd) {
  need_ffmpeg();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    clear_folder();
    const pid_t run = start(dir, "", "--wav o.wav --video o.mkv --trace t.txt");
    const pid_t ffmpeg = child_named(run, "ffmpeg");
    std::this_thread::sleep_for(1500ms);
    kill(run, signal);
    EXPECT_EQ(wait_for(run), 255) << err();
    EXPECT_FALSE(running(ffmpeg)) << "ffmpeg is still there";
    const std::string trace = read_file(dir / "t.txt");
    EXPECT_GT(trace.size(), 1000u);
    EXPECT_EQ(trace.substr(trace.size() - std::min<size_t>(trace.size(), 7)), "\nE 255\n");
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"stdout.txt", "stderr.txt", "t.txt"}));
    EXPECT_EQ(err(), "");
  }
}

// Standard output that takes nothing (a full device, or closed): the greeting cannot be written,
// which is said on standard error, and the run fails.
TEST_F(Interrupts, StandardOutputThatTakesNothingIsAFailure) {
  struct Case {
    std::string redirect, reason;
  };
  for (const Case& c : {Case{">/dev/full", "No space left on device"}, Case{">&-", "Bad file descriptor"}}) {
    SCOPED_TRACE(c.redirect);
    const int status = status_of("cd '" + dir.string() + "' && " + no_data_search + "timeout -s KILL 60 '" + bin +
                                 "/retrace' --headless --data '" + data + "' --end p0r4 --trace t.txt " + c.redirect +
                                 " 2>stderr.txt </dev/null");
    EXPECT_EQ(status, 255) << err();
    EXPECT_NE(err().find("retrace: cannot write to standard output: " + c.reason), std::string::npos) << err();
    // Nothing meant for standard output went into the trace, whose file may take its number.
    EXPECT_EQ(read_file(dir / "t.txt").substr(0, 11), "A - p0r4\nG\n");
  }
}

}  // namespace
