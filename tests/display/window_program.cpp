// The built program in a window on the test's X server: the sound set-up runs in the terminal
// before any window opens and Ctrl+C ends it; F12 saves into the folder the program was started
// from although --data changes the current folder; a screenshot or the frame log replaces a
// symlink in its way; a signal ends it through its shutdown. xdotool plays the user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/xvfb.h"

namespace {

namespace fs = std::filesystem;

const std::string bin = RETRACE_BINARY_DIR;

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_x_server()) GTEST_SKIP() << "no X server could be started (Xvfb)";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    if (!fs::exists(bin + "/data/vastel.dat") || !fs::exists(bin + "/data/vastsong.xm"))
      GTEST_SKIP() << "no built-in content in " << bin << "/data";
    // The test's own folder, with its own copy of the content: whatever the user's build/data
    // holds (screenshots of earlier runs) cannot change a result.
    dir = fs::path(bin) / "test-files" / ("program_window_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    for (const char* name : {"vastel.dat", "vastsong.xm"}) fs::copy_file(bin + "/data/" + name, dir / "data" / name);
  }
  // Runs a shell script in dir; the program is $R, its data folder $D. The settings folder holds
  // none, so that settings the user saved cannot change a result.
  int script(const std::string& body) {
    const std::string cmd = "cd '" + dir.string() + "' && R='" + bin + "/retrace' D='" + (dir / "data").string() +
                            "' XDG_CONFIG_HOME='" + (dir / "config").string() +
                            "' SDL_AUDIODRIVER=dummy timeout -s KILL 60 sh -c '" + body + "'";
    return std::system(cmd.c_str());
  }
  fs::path dir;
};

TEST_F(ProgramWindowTest, TheSetUpDialogRunsBeforeTheWindowOpensAndCtrlCEndsIt) {
  // Standard input stays open without a key: the dialog waits.
  script(
      "mkfifo in; sleep 30 >in & w=$!; \"$R\" --setup --data \"$D\" <in >out.txt 2>err.txt & p=$!; "
      "for i in $(seq 100); do grep -q \"Sound set-up\" out.txt && break; sleep 0.1; done; sleep 0.5; "
      "if xdotool search --name \"^retrace$\" >/dev/null; then echo yes >window.txt; else echo no >window.txt; fi; "
      "kill -INT $p; wait $p; echo $? >status.txt; kill $w");
  EXPECT_NE(read_file(dir / "out.txt").find("Sound set-up"), std::string::npos) << read_file(dir / "err.txt");
  EXPECT_EQ(read_file(dir / "window.txt"), "no\n");
  EXPECT_EQ(read_file(dir / "status.txt"), "255\n");
}

TEST_F(ProgramWindowTest, F12SavesWhereTheProgramWasStartedFrom) {
  script(
      "\"$R\" --data \"$D\" >out.txt 2>err.txt </dev/null & p=$!; "
      "id=$(xdotool search --sync --name \"^retrace$\" | head -1); sleep 0.5; xdotool key --window $id F12; "
      "for i in $(seq 100); do [ -e retrace-0001.png ] && break; sleep 0.1; done; "
      "kill -INT $p; wait $p; echo $? >status.txt");
  EXPECT_TRUE(fs::exists(dir / "retrace-0001.png"));
  EXPECT_FALSE(fs::exists(dir / "data" / "retrace-0001.png"));
  EXPECT_NE(read_file(dir / "err.txt").find("screenshot saved as " + (dir / "retrace-0001.png").string()),
            std::string::npos)
      << read_file(dir / "err.txt");
  EXPECT_EQ(read_file(dir / "status.txt"), "255\n");
}

// A symlink to a victim at the frame log's target and at the name earlier versions used for a
// screenshot's temporary: both are replaced by the files themselves, never followed.
TEST_F(ProgramWindowTest, TheScreenshotAndTheFrameLogNeverFollowASymlink) {
  std::ofstream(dir / "victim") << "victim\n";
  fs::create_symlink(dir / "victim", dir / "frames.log");
  fs::create_symlink(dir / "victim", dir / "retrace-0001.png.part");
  script(
      "\"$R\" --data \"$D\" --frame-log frames.log >out.txt 2>err.txt </dev/null & p=$!; "
      "id=$(xdotool search --sync --name \"^retrace$\" | head -1); sleep 0.5; xdotool key --window $id F12; "
      "for i in $(seq 100); do [ -e retrace-0001.png ] && break; sleep 0.1; done; "
      "kill -INT $p; wait $p; echo $? >status.txt");
  EXPECT_EQ(read_file(dir / "status.txt"), "255\n") << read_file(dir / "err.txt");
  EXPECT_EQ(read_file(dir / "victim"), "victim\n");
  for (const char* name : {"frames.log", "retrace-0001.png"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
    EXPECT_GT(fs::file_size(dir / name), 7u) << name;
  }
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_FALSE(entry.path().string().ends_with(".part") && !entry.is_symlink()) << entry.path();
}

// SIGINT, SIGTERM and SIGHUP end a window run as closing the window does: through the clean
// shutdown, with status 255 and the trace's E line.
TEST_F(ProgramWindowTest, SignalsEndTheRunThroughItsShutdown) {
  for (const char* signal : {"INT", "TERM", "HUP"}) {
    SCOPED_TRACE(signal);
    fs::remove(dir / "t.txt");
    script(std::string("\"$R\" --data \"$D\" --trace t.txt >out.txt 2>err.txt </dev/null & p=$!; "
                       "xdotool search --sync --name \"^retrace$\" >/dev/null; sleep 0.5; "
                       "kill -") + signal + " $p; wait $p; echo $? >status.txt");
    EXPECT_EQ(read_file(dir / "status.txt"), "255\n") << read_file(dir / "err.txt");
    const std::string trace = read_file(dir / "t.txt");
    ASSERT_GT(trace.size(), 7u);
    EXPECT_EQ(trace.substr(trace.size() - 7), "\nE 255\n");
  }
}

}  // namespace
