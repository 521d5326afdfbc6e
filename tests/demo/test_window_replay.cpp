// Window runs, as a user makes them (a real window under Xvfb, keys and the mouse from xdotool,
// SDL's dummy audio), write traces that `retrace --replay` follows to status 0: jumps, seeks by
// time and on the timeline, frame steps, pauses, Esc while paused, and sync commands that land
// at any moment of a frame's work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "xm/xm_writer.h"

namespace fs = std::filesystem;
using namespace run_program;

namespace {

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(p));
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// 21 positions of 64 fast rows. Channel 0 switches the palette at every scene boundary (W01 on a
// position's last row, W02 on the next one's first), channel 1 gives commands 3 to 7 in turn
// on every second row, channel 2 a note now and then.
xm::Module boundary_song() {
  xm::Module m;
  m.channels = 3;
  m.speed = 2;
  m.bpm = 200;
  m.instruments.push_back(xm::square_instrument(6000));
  for (int p = 0; p < 21; ++p) {
    xm::Pattern pattern(64, 3);
    pattern.at(0, 0).effect = xm::EFFECT_W;
    pattern.at(0, 0).param = 2;
    pattern.at(63, 0).effect = xm::EFFECT_W;
    pattern.at(63, 0).param = 1;
    for (int row = 1; row < 64; row += 2) {
      pattern.at(row, 1).effect = xm::EFFECT_W;
      pattern.at(row, 1).param = uint8_t(3 + (row / 2 + p) % 5);
    }
    for (int row = 0; row < 64; row += 16) pattern.at(row, 2) = {uint8_t(49 + row / 16), 1, 0x30, 0, 0};
    m.patterns.push_back(pattern);
    m.orders.push_back(uint8_t(p));
  }
  return m;
}

class WindowReplay : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (status_of("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null") != 0)
      GTEST_SKIP() << "no xvfb-run or xdotool";
    if (!fs::exists(data + "/vastel.dat")) GTEST_SKIP() << "no built-in content in " << data;
    dir = fs::path(RETRACE_BINARY_DIR) / "test-files" /
          (std::string("window_replay_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // A window run in dir; keys is a shell script run once the window is there ($id is the window).
  Outcome window_run(const std::string& args, const std::string& keys) {
    const std::string script = "'" + bin + "/retrace' " + args + " >stdout.txt 2>stderr.txt & pid=$!; " +
                               "id=$(xdotool search --sync --name '^retrace$' | head -1); " + keys +
                               "; wait $pid; echo $? >status.txt";
    std::ofstream(dir / "run.sh") << script << "\n";
    status_of("cd '" + dir.string() + "' && " + no_data_search + no_user_settings +
              "SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software timeout -s KILL 150 xvfb-run -a sh run.sh");
    const std::string status = read_file(dir / "status.txt");
    return {status.empty() ? -1 : std::stoi(status), read_file(dir / "stdout.txt"), read_file(dir / "stderr.txt")};
  }
  Outcome replay(const std::string& data_args) { return run_in(dir, "--replay trace.txt " + data_args); }
};

std::string key(const std::string& name, double wait) {
  return "sleep " + std::to_string(wait) + "; xdotool key --window $id " + name;
}

// The built-in content: jumps forward (one during another's fast-forward), back and home, a
// pause, and Esc while paused, which ends the run at once.
TEST_F(WindowReplay, JumpsPausesAndEscWhilePausedReplay) {
  const std::string keys = key("Right", 3) + "; " + key("Right", 1.5) + "; " + key("Right", 0.2) + "; " +
                           key("Left", 2) + "; " + key("space", 1.5) + "; " + key("Home", 1) + "; " +
                           key("space", 1) + "; " + key("space", 2) + "; " + key("Escape", 0.5);
  const Outcome run = window_run("--data '" + data + "' --trace trace.txt", keys);
  ASSERT_EQ(run.status, 255) << run.err;
  const std::vector<std::string> lines = lines_of(dir / "trace.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "E 255");
  int jumps = 0;
  for (const std::string& l : lines) jumps += l[0] == 'F';
  EXPECT_GE(jumps, 4);
  const Outcome r = replay("--data '" + data + "'");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Seeks by time, frame steps (which pause), the mouse on the timeline (a click and a drag), the
// wheel and a double click: the trace writes each seek (F t, F r), replays to 0, and none of
// these reached the demonstration's key queue (it read no key).
TEST_F(WindowReplay, SeeksFrameStepsAndTheMouseReplay) {
  const std::string keys =
      key("shift+Right", 3) + "; " + key("ctrl+Right", 1.5) + "; " + key("shift+Left", 2) + "; " +
      key("ctrl+Left", 2) + "; " + key("period", 2) + "; " + key("period", 1.5) + "; " + key("comma", 1.5) +
      "; " + key("space", 1.5) + "; sleep 1; xdotool mousemove --window $id 480 718 click 1; sleep 2; " +
      "xdotool mousemove --window $id 100 718 mousedown 1 mousemove --window $id 300 718 mouseup 1; sleep 2; " +
      "xdotool click 4 click 4 click 5; sleep 0.5; xdotool mousemove --window $id 480 300 click --repeat 2 1; " +
      "sleep 1.5; " + key("space", 0.5) + "; " + key("Escape", 0.5);
  const Outcome run = window_run("--data '" + data + "' --trace trace.txt", keys);
  ASSERT_EQ(run.status, 255) << run.err;
  const std::vector<std::string> lines = lines_of(dir / "trace.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "E 255");
  int time_seeks = 0, steps = 0, keys_read = 0;
  for (const std::string& l : lines) {
    time_seeks += l.rfind("F t ", 0) == 0;
    steps += l.rfind("F r ", 0) == 0;
    keys_read += l[0] == 'K';
  }
  EXPECT_EQ(time_seeks, 6);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(keys_read, 0);
  const Outcome r = replay("--data '" + data + "'");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Generated pictures and meshes and a song with palette commands at every scene boundary and
// commands 3 to 7 on every second row: each command's lines stay together, no S line comes
// between a row's commands, the trace replays, and every colour table a frame shows is one the
// headless run shows too.
TEST_F(WindowReplay, SyncCommandsAtSceneBoundariesAndInsideTheWork) {
  ASSERT_EQ(status_of("'" + bin + "/retrace-tool' random '" + dir.string() + "' --seed 11 >/dev/null"), 0);
  ASSERT_TRUE(xm::save_module(boundary_song(), (dir / "vastsong.xm").string()));
  const Outcome run = window_run("--end p9 --trace trace.txt", "true");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(dir / "trace.txt");
  std::set<std::string> window_tables;
  int reads = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if ((l == "C 1" || l == "C 2") && i + 1 < lines.size()) {
      EXPECT_EQ(lines[i + 1][0], 'L') << "line " << i + 2 << " splits a command's lines";
    }
    if (l[0] == 'P') window_tables.insert(l.substr(11));
    reads += l[0] == 'R';
  }
  EXPECT_GT(reads, 0) << "no read of a sync word was recorded";
  const Outcome r = replay("");
  EXPECT_EQ(r.status, 0) << r.err;

  ASSERT_EQ(run_in(dir, "--headless --end p9 --trace headless.txt").status, 0);
  std::set<std::string> headless_tables;
  for (const std::string& l : lines_of(dir / "headless.txt"))
    if (l[0] == 'P') headless_tables.insert(l.substr(11));
  for (const std::string& t : window_tables) EXPECT_TRUE(headless_tables.count(t)) << "colour table " << t;
}

}  // namespace
