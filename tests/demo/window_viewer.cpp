// The viewer's keys over the whole program in a window (Xvfb, SDL's dummy audio): pause holds
// every clock and the picture, jumps restart the flow in place and reach the state a fresh
// --start reaches. Each run is a child process; keys are pushed from a thread of its own.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/demo.h"
#include "display/program_end.h"
#include "display/running_scene.h"
#include "display/trace.h"
#include "display/vclock.h"
#include "display/vga.h"
#include "display/viewer.h"
#include "display/window.h"
#include "run_program.h"
#include "scenes/play_range.h"
#include "support/xvfb.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string trace_dir = std::string(RETRACE_BINARY_DIR) + "/test-files";

void push_key(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// Until the flow plays scene in real time and has presented a few frames there.
void wait_live(int scene) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  int64_t since = -1;
  while (std::chrono::steady_clock::now() < until) {
    if (!fast_forward_active() && current_scene.load() == scene) {
      if (since < 0) since = retrace_number();
      else if (retrace_number() > since + 5) return;
    } else {
      since = -1;
    }
    std::this_thread::sleep_for(5ms);
  }
  end_program(90 + scene % 10);
}

// In the child: the program's flow in a window, the driver pushing keys beside it.
[[noreturn]] void run_viewer(const std::string& trace, const char* start, const char* end, void (*driver)()) {
  if (chdir(run_program::data.c_str()) != 0) std::exit(80);
  headless = false;
  std::string error;
  if (start) parse_play_point(start, play_start, error);
  if (end) parse_play_point(end, play_end, error);
  if (!trace_open(trace.c_str())) std::exit(81);
  std::thread(driver).detach();
  std::exit(run_window(WindowOptions{}, [] {
    run_demo();
    end_program(0);
  }));
}

const fs::path shots_dir = fs::path(trace_dir) / "viewer_shots";

// Saves a screenshot (F12) and waits for its file.
void screenshot(const char* name) {
  push_key(SDLK_F12);
  for (int i = 0; i < 400 && !fs::exists(shots_dir / name); ++i) std::this_thread::sleep_for(5ms);
  if (!fs::exists(shots_dir / name)) end_program(4);
}

// Two seconds of pause in scene 5: the picture, the retrace count and the status stand still.
void pause_driver() {
  wait_live(5);
  // Screenshots go to the current folder; everything has been read by now.
  if (chdir(shots_dir.c_str()) != 0) end_program(5);
  std::this_thread::sleep_for(300ms);
  push_key(SDLK_SPACE);
  while (!viewer_paused()) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);   // the frame being composed reaches its retrace wait
  trace_line("# paused");
  std::vector<uint8_t> first(FRAME_BYTES + PALETTE_BYTES), second(first.size());
  snapshot_display(first.data(), first.data() + FRAME_BYTES);
  const int64_t retraces = retrace_number();
  screenshot("retrace-0001.png");
  std::this_thread::sleep_for(2s);
  screenshot("retrace-0002.png");
  snapshot_display(second.data(), second.data() + FRAME_BYTES);
  if (first != second || retrace_number() != retraces) end_program(3);
  trace_line("# resumed");
  push_key(SDLK_SPACE);
}

// Right, Page Down, then Left: scenes 2, 3 and back to 2; then Home while paused, which starts
// over (still paused until Space); then the window is closed.
void seek_driver() {
  wait_live(1);
  push_key(SDLK_RIGHT);
  wait_live(2);
  push_key(SDLK_PAGEDOWN);
  wait_live(3);
  trace_line("# left");
  push_key(SDLK_LEFT);
  wait_live(2);
  push_key(SDLK_PAUSE);
  while (!viewer_paused()) std::this_thread::sleep_for(1ms);
  trace_line("# home");
  push_key(SDLK_HOME);
  while (current_scene.load() != 1) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(300ms);
  if (retrace_number() != 0) end_program(6);   // held before its first retrace
  trace_line("# resume");
  push_key(SDLK_SPACE);
  wait_live(1);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// A seek into the middle of scene 3 (as the web page's timeline asks), then the window is closed.
void row_seek_driver() {
  wait_live(1);
  viewer_request_scene(3, 20);
  wait_live(3);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first retrace and frame lines after index from.
std::vector<std::string> first_retrace_and_frame(const std::vector<std::string>& lines, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < lines.size() && out.size() < 2; ++i)
    if ((out.empty() && lines[i][0] == 'T') || (out.size() == 1 && lines[i][0] == 'P')) out.push_back(lines[i]);
  return out;
}

size_t index_of(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

class Viewer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(run_program::data + "/vastel.dat")) GTEST_SKIP() << "no built-in content";
    if (!have_x_server()) GTEST_SKIP() << "no X server could be started (Xvfb)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::create_directories(trace_dir);
  }
};

TEST_F(Viewer, PauseHoldsEveryClockAndThePicture) {
  const std::string trace = trace_dir + "/viewer_pause.txt";
  fs::remove_all(shots_dir);
  fs::create_directories(shots_dir);
  EXPECT_EXIT(run_viewer(trace, "p4", "p4r40", pause_driver), ::testing::ExitedWithCode(0), "");
  // The two screenshots taken 2 s apart while paused are the same picture.
  const std::string first = run_program::read_file(shots_dir / "retrace-0001.png");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, run_program::read_file(shots_dir / "retrace-0002.png"));
  const std::vector<std::string> lines = read_lines(trace);
  const size_t paused = index_of(lines, "# paused"), resumed = index_of(lines, "# resumed");
  ASSERT_LT(paused, resumed);
  ASSERT_LT(resumed, lines.size());
  for (size_t i = paused; i < resumed; ++i)
    EXPECT_TRUE(std::strchr("TSCB", lines[i][0]) == nullptr) << "written while paused: " << lines[i];
  // The music goes on from the row it held.
  std::string before, after;
  for (size_t i = 0; i < paused; ++i)
    if (lines[i][0] == 'S') before = lines[i];
  for (size_t i = resumed; i < lines.size() && after.empty(); ++i)
    if (lines[i][0] == 'S') after = lines[i];
  int p0 = -1, r0 = -1, p1 = -2, r1 = -2;
  std::sscanf(before.c_str(), "S %d %d", &p0, &r0);
  std::sscanf(after.c_str(), "S %d %d", &p1, &r1);
  EXPECT_EQ(p1, p0) << before << " / " << after;
  EXPECT_GE(r1, r0);
  EXPECT_LE(r1, r0 + 1);
  EXPECT_EQ(lines.back(), "E 0");
}

TEST_F(Viewer, JumpsRestartTheFlowAtTheStateAFreshStartReaches) {
  const std::string trace = trace_dir + "/viewer_seek.txt";
  EXPECT_EXIT(run_viewer(trace, nullptr, nullptr, seek_driver), ::testing::ExitedWithCode(255), "");
  const std::vector<std::string> lines = read_lines(trace);
  const size_t left = index_of(lines, "# left");
  ASSERT_LT(left, lines.size());
  // After Right the flow went on from scene 2's start, after Left from it again.
  EXPECT_LT(index_of(lines, "S 1 0"), left);
  const size_t target = index_of(lines, "S 1 0", left);
  ASSERT_LT(target, lines.size()) << "Left did not go back to scene 2";
  EXPECT_EQ(lines.back(), "E 255");
  // Home: the flow starts over from the beginning, no fast-forward.
  const size_t home = index_of(lines, "# home", target);
  ASSERT_LT(home, lines.size());
  // It stays paused at its first status read until Space.
  const size_t resume = index_of(lines, "# resume", home);
  EXPECT_LT(index_of(lines, "G", home), resume);
  EXPECT_LT(resume, index_of(lines, "S 0 0", home));
  EXPECT_LT(index_of(lines, "S 0 0", home), index_of(lines, "T 1", home));

  // A fresh headless --start to the same point: the same next retrace and frame.
  const fs::path dir = fs::path(trace_dir) / "viewer_fresh";
  fs::create_directories(dir);
  const run_program::Outcome fresh =
      run_program::run_in(dir, "--data '" + run_program::data + "' --headless --start p1 --end p1r4 --trace t.txt");
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  const std::vector<std::string> expected = read_lines((dir / "t.txt").string());
  ASSERT_GE(expected.size(), 2u);
  EXPECT_EQ(expected[0], "A p1 p1r4");
  ASSERT_EQ(expected[1], "S 1 0");
  const std::vector<std::string> want = first_retrace_and_frame(expected, 0);
  ASSERT_EQ(want.size(), 2u);
  EXPECT_EQ(first_retrace_and_frame(lines, target), want);
}

// A jump to a row of a scene's order position lands at the state a fresh --start at that row
// reaches, writes the row in its F line, and its trace replays.
TEST_F(Viewer, ASeekToARowLandsWhereAFreshStartThereDoes) {
  const std::string trace = trace_dir + "/viewer_row_seek.txt";
  EXPECT_EXIT(run_viewer(trace, nullptr, nullptr, row_seek_driver), ::testing::ExitedWithCode(255), "");
  const std::vector<std::string> lines = read_lines(trace);
  const size_t jump = index_of(lines, "F 3 2 20");
  ASSERT_LT(jump, lines.size());
  const size_t target = index_of(lines, "S 2 20", jump);
  ASSERT_LT(target, lines.size());

  const fs::path dir = fs::path(trace_dir) / "viewer_row_fresh";
  fs::create_directories(dir);
  const run_program::Outcome fresh =
      run_program::run_in(dir, "--data '" + run_program::data + "' --headless --start p2r20 --end p2r24 --trace t.txt");
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  const std::vector<std::string> expected = read_lines((dir / "t.txt").string());
  ASSERT_GE(expected.size(), 2u);
  ASSERT_EQ(expected[1], "S 2 20");
  EXPECT_EQ(first_retrace_and_frame(lines, target), first_retrace_and_frame(expected, 0));

  const run_program::Outcome replay = run_program::run_in(dir, "--data '" + run_program::data + "' --replay '" + trace + "'");
  EXPECT_EQ(replay.status, 0) << replay.err;
}

}  // namespace
