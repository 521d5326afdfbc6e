// The viewer's keys over the whole program in a window (Xvfb, SDL's dummy audio): pause holds
// every clock and the picture, jumps restart the flow in place and reach the state a fresh
// --start reaches, the picture holds while a seek fast-forwards, seeks by time and on the
// timeline land where --start of that time lands, frame steps show a headless run's frames.
// Each run is a child process; keys are pushed from a thread of its own.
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
#include "demo/song_timeline.h"
#include "machine/program_end.h"
#include "machine/running_scene.h"
#include "machine/trace.h"
#include "machine/vclock.h"
#include "machine/vga.h"
#include "machine/viewer.h"
#include "window/window.h"
#include "window/window_internal.h"
#include "machine/hud.h"
#include "run_program.h"
#include "scenes/play_range.h"
#include "scenes/scenes.h"
#include "support/xvfb.h"
#include "window_shot.h"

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

void quit_window() {
  SDL_Event e{};
  e.type = SDL_QUIT;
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
  // The heads-up line's timeline, as the start-up sets it: time seeks count on it.
  SongTimeline song;
  if (!read_song_timeline("vastsong.xm", song)) std::exit(82);
  hud_set_song({song.rows_per_position, song.seconds_per_row, LAST_SCENE_END_POSITION, LAST_SCENE_END_ROW});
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
// over (still paused until Space) and shows the beginning on the heads-up line at once; then
// the window is closed.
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
  // The heads-up line says so at once, not the place it was paused at.
  if (hud_line(0).rfind("0:00/2:41  SCENE 1/21  POS 0 ROW 0  ", 0) != 0) {
    trace_line("# home shows %s", hud_line(0).c_str());
    end_program(7);
  }
  trace_line("# resume");
  push_key(SDLK_SPACE);
  wait_live(1);
  quit_window();
}

void push_key(SDL_Keycode key, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  SDL_PushEvent(&e);
}

Shot checked_shot() {
  Shot shot;
  if (!x_window_shot(shot)) end_program(72);
  return shot;
}

// Pixels that differ between two shots below the heads-up line's first two lines (its pixel
// size follows the window's height, as the line's drawing does).
int64_t differing_below_hud(const Shot& a, const Shot& b) {
  if (a.w != b.w || a.h != b.h) return int64_t(a.w) * a.h;
  const int top = 2 * 10 * (a.h >= 360 ? a.h / 360 + 1 : 1);
  int64_t n = 0;
  for (size_t i = size_t(top) * a.w * 3; i < a.rgb.size(); i += 3)
    n += std::memcmp(&a.rgb[i], &b.rgb[i], 3) != 0;
  return n;
}

// Until a seek other than the one asked for last has been asked for and has landed; then the
// flow has a moment to reach its next checkpoint.
void wait_landed(const SeekTarget& before) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  SeekTarget now = before;
  while ((!viewer_last_seek(now) || (now.kind == before.kind && now.value == before.value)) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  while (viewer_seeking() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  if (viewer_seeking()) end_program(73);
  std::this_thread::sleep_for(200ms);
}

SeekTarget last_seek() {
  SeekTarget t{SeekKind::scene, 0};
  viewer_last_seek(t);
  return t;
}

// Right from scene 13 (paused first when hold_paused): every window shot taken while the seek
// runs shows the held frame outside the heads-up line. The result goes to the trace.
bool hold_paused = false;
void hold_driver() {
  wait_live(13);
  Shot held;
  if (hold_paused) {
    push_key(SDLK_SPACE);
    while (!viewer_paused()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(200ms);
    held = checked_shot();
  }
  push_key(SDLK_RIGHT);
  while (!viewer_seeking()) std::this_thread::sleep_for(1ms);
  if (!hold_paused) {
    std::this_thread::sleep_for(60ms);   // a refresh or two: the frame it holds is up
    held = checked_shot();
  }
  int shots = 0;
  int64_t worst = 0;
  while (viewer_seeking()) {
    const Shot shot = checked_shot();
    if (!viewer_seeking()) break;   // it may have landed meanwhile
    ++shots;
    worst = std::max(worst, differing_below_hud(held, shot));
  }
  trace_line("# held %d shots, at most %lld pixels differ", shots, static_cast<long long>(worst));
  if (hold_paused) push_key(SDLK_SPACE);
  wait_live(14);
  quit_window();
}

// From scene start_scene, the seek act makes; the run goes on a moment after it lands.
void (*seek_act)() = nullptr;
int seek_from_scene = 0;
void time_seek_driver() {
  wait_live(seek_from_scene);
  std::this_thread::sleep_for(500ms);
  const SeekTarget before = last_seek();
  seek_act();
  wait_landed(before);
  std::this_thread::sleep_for(300ms);
  quit_window();
}

void click_quarter_of_the_timeline() {
  int w = 0, h = 0;
  if (!x_window_size(w, h)) end_program(71);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 1;
    e.button.x = w / 4;
    e.button.y = h - 2;
    SDL_PushEvent(&e);
  }
}

// ., . and , from scene 6: each landed frame step's screen goes to a file named by its retrace.
void step_driver() {
  wait_live(6);
  for (SDL_Keycode key : {SDLK_PERIOD, SDLK_PERIOD, SDLK_COMMA}) {
    const SeekTarget before = last_seek();
    push_key(key);
    wait_landed(before);
    const SeekTarget step = last_seek();
    std::vector<uint8_t> frame(FRAME_BYTES + PALETTE_BYTES);
    snapshot_display(frame.data(), frame.data() + FRAME_BYTES);
    std::ofstream(trace_dir + "/step-" + std::to_string(step.value) + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    trace_line("# step %lld", static_cast<long long>(step.value));
  }
  quit_window();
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


// Right from scene 13, paused and playing: until it lands, every shot of the window shows the
// frame held when the seek began (the fast-forward's frames never), outside the heads-up line.
TEST_F(Viewer, TheWindowHoldsItsPictureUntilASeekLands) {
  for (const bool paused : {true, false}) {
    hold_paused = paused;
    const std::string trace = trace_dir + "/viewer_hold_" + (paused ? "paused" : "playing") + ".txt";
    EXPECT_EXIT(run_viewer(trace, "p12", nullptr, hold_driver), ::testing::ExitedWithCode(255), "");
    int shots = -1;
    long long differing = -1;
    for (const std::string& line : read_lines(trace))
      std::sscanf(line.c_str(), "# held %d shots, at most %lld pixels differ", &shots, &differing);
    EXPECT_GE(shots, 5) << (paused ? "paused" : "playing");
    EXPECT_EQ(differing, 0) << (paused ? "paused" : "playing");
  }
}

std::string seconds_text(int64_t ns) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(ns / 1000000000),
                static_cast<long long>(ns % 1000000000));
  return text;
}

// Shift+Right, Ctrl+Left and a click at a quarter of the timeline: the window writes the time it
// seeks to (F t NS), and lands on the status, retrace and frame a headless --start of that time
// lands on.
TEST_F(Viewer, SeeksByTimeLandWhereStartOfThatTimeLands) {
  SongTimeline song;
  ASSERT_TRUE(read_song_timeline((run_program::data + "/vastsong.xm").c_str(), song));
  const double total_s = double(play_point_ns(song, natural_end_point())) / 1e9;
  struct Case {
    const char* name;
    const char* start;
    int scene;
    void (*act)();
    double to_s;   // where it seeks to: from the status before it (+ to_s), or the timeline's (to_s < -100)
  };
  const Case cases[] = {
      {"shift_right", "p3", 4, [] { push_key(SDLK_RIGHT, KMOD_LSHIFT); }, 5},
      {"ctrl_left", "p7", 8, [] { push_key(SDLK_LEFT, KMOD_LCTRL); }, -30},
      {"timeline", "p3", 4, click_quarter_of_the_timeline, -1000},
  };
  for (const Case& c : cases) {
    seek_act = c.act;
    seek_from_scene = c.scene;
    const std::string trace = trace_dir + "/viewer_time_" + c.name + ".txt";
    EXPECT_EXIT(run_viewer(trace, c.start, nullptr, time_seek_driver), ::testing::ExitedWithCode(255), "");
    const std::vector<std::string> lines = read_lines(trace);
    size_t f = 0;
    long long ns = -1;
    int position = 0, row = 0;
    for (; f < lines.size() && std::sscanf(lines[f].c_str(), "F t %lld", &ns) != 1; ++f)
      std::sscanf(lines[f].c_str(), "S %d %d", &position, &row);
    ASSERT_LT(f, lines.size()) << c.name << ": no time seek in the trace";
    const double from_s = (64.0 * position + row) * song.seconds_per_row;   // 64 rows a position
    if (c.to_s < -100) EXPECT_NEAR(double(ns) / 1e9, total_s / 4, 0.002) << c.name;
    else EXPECT_NEAR(double(ns) / 1e9 - from_s, c.to_s, 0.3) << c.name;
    EXPECT_EQ(ns % 1000000, 0) << c.name << ": whole milliseconds";

    const fs::path dir = fs::path(trace_dir) / ("viewer_time_fresh_" + std::string(c.name));
    fs::create_directories(dir);
    const run_program::Outcome fresh = run_program::run_in(
        dir, "--data '" + run_program::data + "' --headless --start " + seconds_text(ns) + " --end " +
                 seconds_text(ns + 2000000000) + " --trace t.txt");
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const std::vector<std::string> expected = read_lines((dir / "t.txt").string());
    ASSERT_GE(expected.size(), 3u);
    ASSERT_EQ(expected[1][0], 'S');
    // The first status after it (a window run's reads are recorded from there: R).
    size_t landed = f + 1;
    while (landed < lines.size() && lines[landed] == "R") ++landed;
    ASSERT_LT(landed, lines.size());
    EXPECT_EQ(lines[landed], expected[1]) << c.name << ": the status it lands at";
    const std::vector<std::string> want = first_retrace_and_frame(expected, 1);
    ASSERT_EQ(want.size(), 2u);
    EXPECT_EQ(first_retrace_and_frame(lines, landed), want) << c.name;
  }
}

// ., . and , while playing scene 6: each step lands paused on the frame a headless run shows
// at that retrace (its dump's frame with that frame's colour table), one retrace on, one more,
// and back.
TEST_F(Viewer, FrameStepsShowTheHeadlessFramesOfThoseRetraces) {
  const std::string trace = trace_dir + "/viewer_steps.txt";
  EXPECT_EXIT(run_viewer(trace, "p5", nullptr, step_driver), ::testing::ExitedWithCode(255), "");
  std::vector<long long> steps;
  for (const std::string& line : read_lines(trace)) {
    long long n = 0;
    if (std::sscanf(line.c_str(), "# step %lld", &n) == 1) steps.push_back(n);
  }
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1], steps[0] + 1);
  EXPECT_EQ(steps[2], steps[0]);

  const fs::path dir = fs::path(trace_dir) / "viewer_steps_fresh";
  fs::create_directories(dir);
  const double end_s = double(steps[1] + 3) * DOTS_PER_FRAME / DOT_CLOCK_HZ;
  const run_program::Outcome fresh =
      run_program::run_in(dir, "--data '" + run_program::data + "' --headless --end " + std::to_string(end_s) +
                                   " --trace t.txt --dump-frames d.bin");
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  const std::vector<std::string> headless = read_lines((dir / "t.txt").string());
  const std::string dump = run_program::read_file(dir / "d.bin");
  // The frame on screen from retrace n's T line to the flow's next wait or status read: the
  // last one presented by then.
  const auto headless_frame = [&](long long n) {
    const size_t t = index_of(headless, "T " + std::to_string(n));
    long long frames = 0;
    for (size_t i = 0; i < headless.size() && (i <= t || (headless[i][0] != 'T' && headless[i][0] != 'S')); ++i)
      frames += headless[i][0] == 'P';
    const size_t size = FRAME_BYTES + PALETTE_BYTES;
    return t < headless.size() && frames > 0 ? dump.substr(size_t(frames - 1) * size, size) : std::string();
  };
  for (long long n : steps) {
    const std::string shown = run_program::read_file(trace_dir + "/step-" + std::to_string(n) + ".bin");
    const std::string want = headless_frame(n);
    ASSERT_FALSE(want.empty()) << "retrace " << n;
    EXPECT_TRUE(shown == want) << "retrace " << n << ": the step shows another frame";
  }
  EXPECT_NE(headless_frame(steps[0]), headless_frame(steps[1])) << "the steps' frames are alike: a poor test";
}

}  // namespace
