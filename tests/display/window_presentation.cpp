// The window's presentation on a real (virtual) X server: sharp, nearest and whole-factor
// scaling and the CRT lines by pixel statistics of what the window shows, on the software path
// and (forced through SDL_RENDER_DRIVER) on OpenGL; the pacing of a running window from its
// frame log; the window destroyed from outside; full screen without a window manager.
// Xvfb has no vertical blank: its figures measure the program's own refresh timer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "window/pacing.h"
#include "machine/program_end.h"
#include "machine/vga.h"
#include "window/window.h"
#include "window/window_internal.h"
#include "pixel_runs.h"
#include "support/xvfb.h"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A black-and-white checkerboard of single pixels (colour 0 black, 1 white).
void draw_checkerboard() {
  uint8_t frame[FRAME_BYTES];
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) frame[y * SCREEN_WIDTH + x] = uint8_t((x + y) & 1);
  uint8_t palette[PALETTE_BYTES] = {};
  palette[3] = palette[4] = palette[5] = 63;
  set_palette(palette);
  copy_picture_to_screen(frame);
}

void draw_white() {
  uint8_t frame[FRAME_BYTES];
  std::memset(frame, 1, sizeof frame);
  uint8_t palette[PALETTE_BYTES] = {};
  palette[3] = palette[4] = palette[5] = 63;
  set_palette(palette);
  copy_picture_to_screen(frame);
}

struct Shot {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const {
    const uint8_t* p = rgb.data() + (size_t(y) * w + x) * 3;
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  std::vector<uint32_t> row(int y, int x0, int x1) const {
    std::vector<uint32_t> out;
    for (int x = x0; x < x1; ++x) out.push_back(at(x, y));
    return out;
  }
  std::vector<uint32_t> column(int x, int y0, int y1) const {
    std::vector<uint32_t> out;
    for (int y = y0; y < y1; ++y) out.push_back(at(x, y));
    return out;
  }
};

bool pure(uint32_t c) { return c == 0 || c == 0xFFFFFF; }

Shot shoot() {
  Shot s;
  // The X server applies a new size asynchronously: one picture first, then the one to read.
  window_render();
  window_present();
  SDL_Delay(50);
  window_render();
  EXPECT_TRUE(window_read_pixels(s.rgb, s.w, s.h));
  window_present();
  return s;
}

// Every source pixel along the line covers floor or ceiling of factor output pixels (its pure
// run plus the blends beside it), with at most one blended pixel between two source pixels.
void expect_sharp(const std::vector<uint32_t>& line, int sources, double factor, bool blends_allowed) {
  const PixelRuns r = pixel_runs(line, pure);
  ASSERT_EQ(int(r.pure.size()), sources);
  for (size_t i = 0; i < r.pure.size(); ++i) {
    const int edges = (i > 0 ? r.blended[i - 1] : 0) + (i < r.blended.size() ? r.blended[i] : 0);
    ASSERT_LE(r.pure[i], int(std::ceil(factor))) << i;
    ASSERT_GE(r.pure[i] + edges, int(factor)) << i;
  }
  for (int b : r.blended) ASSERT_LE(b, blends_allowed ? 1 : 0);
}

// The path the window took, told by its renderer: the software path draws through SDL's
// software renderer over the window's surface, the GPU path through OpenGL.
bool drawn_in_software() {
  SDL_RendererInfo info;
  return SDL_GetRendererInfo(scanout_renderer(), &info) == 0 && info.name && std::string(info.name) == "software";
}

class PresentationTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!have_x_server()) GTEST_SKIP() << "no X server could be started (Xvfb)";
    if (GetParam()) setenv("SDL_RENDER_DRIVER", "opengl", 1);
  }
  void TearDown() override {
    window_close();
    unsetenv("SDL_RENDER_DRIVER");
  }
  void open(const WindowOptions& options) {
    std::string error;
    const bool opened = window_open(options, error);
    if (!opened && GetParam()) GTEST_SKIP() << "no OpenGL window: " << error;
    ASSERT_TRUE(opened) << error;
    ASSERT_EQ(drawn_in_software(), !GetParam());
  }
};

TEST_P(PresentationTest, SharpScalingGivesEverySourceLineTheFloorOrCeilingOfTheFactor) {
  open(WindowOptions{});
  draw_checkerboard();
  const Shot s = shoot();
  ASSERT_EQ(s.w, 960);
  ASSERT_EQ(s.h, 720);
  expect_sharp(s.row(0, 0, 960), 320, 3.0, false);
  expect_sharp(s.column(0, 0, 720), 200, 3.6, true);
  expect_sharp(s.column(481, 0, 720), 200, 3.6, true);
}

TEST_P(PresentationTest, NearestScalingNeverBlends) {
  WindowOptions nearest;
  nearest.scaling = Scaling::nearest;
  open(nearest);
  draw_checkerboard();
  const Shot s = shoot();
  expect_sharp(s.column(0, 0, 720), 200, 3.6, false);
  expect_sharp(s.row(0, 0, 960), 320, 3.0, false);
}

TEST_P(PresentationTest, IntegerScalingIsWholeOnBothAxes) {
  WindowOptions whole;
  whole.integer_scaling = true;
  open(whole);
  window_set_size(1000, 700);
  draw_checkerboard();
  const Shot s = shoot();
  // 3x3: 960x600 at (20, 50), black around it.
  EXPECT_EQ(s.at(19, 300), 0u);
  EXPECT_EQ(s.at(20, 50), 0u);
  EXPECT_EQ(s.at(23, 50), 0xFFFFFFu);
  const PixelRuns columns = pixel_runs(s.row(52, 20, 980), pure);
  const PixelRuns rows = pixel_runs(s.column(22, 50, 650), pure);
  EXPECT_EQ(columns.pure, std::vector<int>(320, 3));
  EXPECT_EQ(rows.pure, std::vector<int>(200, 3));
  for (size_t i = 0; i < columns.pure.size(); ++i) ASSERT_EQ(columns.pure[i], 3) << "column " << i;
  for (size_t i = 0; i < rows.pure.size(); ++i) ASSERT_EQ(rows.pure[i], 3) << "row " << i;
}

TEST_P(PresentationTest, CrtDarkensEverySecondLineFrom800LinesOn) {
  WindowOptions crt;
  crt.crt = true;
  open(crt);
  draw_white();
  Shot s = shoot();
  for (int y = 0; y < 720; ++y) ASSERT_EQ(s.at(480, y), 0xFFFFFFu) << "below 800 lines: no effect, line " << y;

  window_set_size(1067, 800);
  s = shoot();
  ASSERT_EQ(s.h, 800);
  int bright = 0, dark = 0;
  for (int y = 0; y < 800; ++y) {
    const int level = int(s.at(533, y) & 255);
    const bool dark_line = (y / 2) % 2 == 1;
    if (dark_line) {
      ASSERT_NEAR(level, 255 * CRT_DARK_LEVEL / 256, 2) << y;
      ++dark;
    } else {
      ASSERT_EQ(level, 255) << y;
      ++bright;
    }
  }
  EXPECT_EQ(bright, 400);
  EXPECT_EQ(dark, 400);
}

// Resized again and again (as F11 and the window's edges do): the heads-up band at the top-left
// corner and the timeline bar along the bottom reach the window's edges at every new size.
TEST_P(PresentationTest, TheHeadsUpLineAndTimelineFollowEveryNewSize) {
  WindowOptions small;
  small.scale = 1;
  open(small);
  draw_white();
  uint8_t screen[FRAME_BYTES], table[PALETTE_BYTES];
  snapshot_display(screen, table);
  for (const auto& [w, h] : {std::pair{320, 240}, {1000, 750}, {640, 480}, {1200, 900}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    window_set_size(w, h);
    ASSERT_TRUE(scanout_draw(screen, table, std::string(80, '.'), true, true));
    Shot s;
    ASSERT_TRUE(window_read_pixels(s.rgb, s.w, s.h));
    window_present();
    ASSERT_EQ(s.w, w);
    ASSERT_EQ(s.h, h);
    EXPECT_LT(s.at(w - 24, 1) & 255, 255u) << "the band reaches the right edge, less a character";
    EXPECT_LT(s.at(0, h - 1) & 255, 255u) << "the timeline at the bottom edge";
    EXPECT_LT(s.at(w - 1, h - 1) & 255, 255u) << "the timeline to the right edge";
    EXPECT_EQ(s.at(w / 2, h / 2), 0xFFFFFFu);
  }
}

Window find_window(Display* d, Window w, const char* name);

// What the X server shows in the window named "retrace", as 0xRRGGBB.
std::vector<uint32_t> server_picture(int w, int h) {
  std::vector<uint32_t> out;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return out;
  const Window window = find_window(d, DefaultRootWindow(d), "retrace");
  XImage* image = window ? XGetImage(d, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap) : nullptr;
  if (image) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

// A new frame that differs in a few rows (the software path draws and sends only those):
// the window then shows what a whole draw of that frame shows, and the same frame again is
// nothing new.
TEST_P(PresentationTest, AFrameWithAFewChangedRowsShowsAsIfDrawnWhole) {
  open(WindowOptions{});
  draw_checkerboard();
  uint8_t before[FRAME_BYTES], after[FRAME_BYTES], table[PALETTE_BYTES];
  snapshot_display(before, table);
  table[6] = 63;   // colour 2: red
  std::memcpy(after, before, FRAME_BYTES);
  for (int row : {0, 57, 58, 120, 199}) std::memset(after + row * SCREEN_WIDTH, 2, SCREEN_WIDTH);
  after[100 * SCREEN_WIDTH + 5] = 2;   // one pixel
  ASSERT_TRUE(scanout_draw(before, table, "", false, true));
  window_present();
  ASSERT_TRUE(scanout_draw(after, table, "", false, false));
  window_present();
  const std::vector<uint32_t> changed = server_picture(960, 720);
  // The software path keeps the picture it drew (the GPU path draws every refresh).
  if (!GetParam()) {
    EXPECT_FALSE(scanout_draw(after, table, "", false, false)) << "nothing new to draw";
  }
  ASSERT_TRUE(scanout_draw(after, table, "", false, true));
  window_present();
  const std::vector<uint32_t> whole = server_picture(960, 720);
  ASSERT_EQ(whole.size(), size_t(960 * 720));
  ASSERT_EQ(changed.size(), whole.size());
  EXPECT_EQ(whole[size_t(58 * 36 / 10 * 960 + 480)], 0xFF0000u) << "a changed row shows";
  EXPECT_EQ(whole[size_t(362 * 960 + 16)], 0xFF0000u) << "the changed pixel shows";
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 960; ++x)
      ASSERT_EQ(changed[size_t(y * 960 + x)], whole[size_t(y * 960 + x)]) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Paths, PresentationTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OpenGL" : "Software"; });

// --- A running window, in a child process ---

// A death test's child runs the test again in a new process: the folder is named once, by the
// parent, in the environment.
std::string log_path(const char* name) {
  if (!std::getenv("RETRACE_TEST_LOG_DIR")) {
    const auto dir = std::filesystem::temp_directory_path() / ("retrace-frame-logs-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("RETRACE_TEST_LOG_DIR", dir.c_str(), 1);
  }
  return (std::filesystem::path(std::getenv("RETRACE_TEST_LOG_DIR")) / name).string();
}

// Frames for about 4 s, a new picture each (its first pixel counts up), then the end.
void presenting_flow() {
  uint8_t frame[FRAME_BYTES] = {};
  for (int i = 0; i < 280; ++i) {
    frame[0] = uint8_t(i);
    present_frame(frame);
  }
  end_program(0);
}

std::vector<FrameLogLine> read_log(const std::string& path) {
  std::vector<FrameLogLine> log;
  std::string error;
  EXPECT_TRUE(read_frame_log(path, log, error)) << error;
  std::filesystem::remove(path);
  std::error_code kept;  // the folder stays while another test's log is in it
  std::filesystem::remove(std::filesystem::path(path).parent_path(), kept);
  // The first half second: the flow starts up.
  if (log.size() > 30) log.erase(log.begin(), log.begin() + 30);
  return log;
}

// What holds on any machine, however busy: every refresh shows a frame that was there, and the
// frames shown never go back. How evenly they are chosen is a timing figure, printed here and
// measured by bench/window-cost.sh, not asserted.
void expect_frames_in_order(const std::vector<FrameLogLine>& log) {
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_LE(log[i].shown, log[i].newest) << "refresh " << i;
    if (i == 0) continue;
    EXPECT_GE(log[i].shown, log[i - 1].shown) << "refresh " << i;
    EXPECT_GE(log[i].time_us, log[i - 1].time_us) << "refresh " << i;
  }
}

void print_stats(const char* what, const std::vector<FrameLogLine>& log) {
  const PacingStats s = pacing_stats(log);
  const double mean_us =
      log.size() > 1 ? double(log.back().time_us - log.front().time_us) / double(log.size() - 1) : 0;
  std::printf("%s: %.0f us a refresh, never shown %.1f/1000, repeated while newer %.1f/1000, largest step %lld\n",
              what, mean_us, s.never_shown_per_1000, s.repeated_per_1000, static_cast<long long>(s.largest_step));
}

class RunningWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!have_x_server()) GTEST_SKIP() << "no X server could be started (Xvfb)";
  }
};

TEST_F(RunningWindowTest, MonitorPacingShowsFramesThatWereThereInOrder) {
  WindowOptions options;
  options.frame_log = log_path("monitor");
  EXPECT_EXIT(run_window(options, presenting_flow), ::testing::ExitedWithCode(0), "");
  const std::vector<FrameLogLine> log = read_log(options.frame_log);
  ASSERT_GT(log.size(), 100u);
  expect_frames_in_order(log);
  print_stats("Xvfb, 60 Hz timer, monitor pacing", log);
}

TEST_F(RunningWindowTest, RetracePacingShowsFramesThatWereThereInOrder) {
  WindowOptions options;
  options.pacing = Pacing::retrace;
  options.frame_log = log_path("retrace");
  EXPECT_EXIT(run_window(options, presenting_flow), ::testing::ExitedWithCode(0), "");
  const std::vector<FrameLogLine> log = read_log(options.frame_log);
  ASSERT_GT(log.size(), 100u);
  expect_frames_in_order(log);
  print_stats("Xvfb, retrace pacing", log);
}

// Another client's connection: what xdotool or a window manager would do.
Window find_window(Display* d, Window w, const char* name) {
  char* title = nullptr;
  if (XFetchName(d, w, &title) && title) {
    const bool match = std::strcmp(title, name) == 0;
    XFree(title);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = find_window(d, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

int shut_down(int) { end_program(255); }

void destroyed_window_flow() {
  set_end_hook(END_SHUTDOWN, shut_down);
  for (int i = 0; i < 10; ++i) wait_vertical_retrace();
  Display* d = XOpenDisplay(nullptr);
  if (!d) end_program(3);
  const Window w = find_window(d, DefaultRootWindow(d), "retrace");
  if (!w) end_program(4);
  XDestroyWindow(d, w);   // as xdotool windowclose does
  XCloseDisplay(d);
  for (int i = 0; i < 700; ++i) wait_vertical_retrace();
  end_program(5);   // the close was not noticed
}

TEST_F(RunningWindowTest, AWindowDestroyedFromOutsideEndsThroughTheCleanShutdown) {
  EXPECT_EXIT(run_window(WindowOptions{}, destroyed_window_flow), ::testing::ExitedWithCode(255), "");
}

// F11 on this X server (no window manager): the window must cover the screen with the whole
// picture, 4:3 (1280x960 at y 32 of 1280x1024), left half red, right half blue.
void fullscreen_flow() {
  uint8_t frame[FRAME_BYTES];
  for (int i = 0; i < FRAME_BYTES; ++i) frame[i] = (i % SCREEN_WIDTH) < 160 ? 1 : 2;
  uint8_t palette[PALETTE_BYTES] = {};
  palette[3] = 63;
  palette[8] = 63;
  set_palette(palette);
  copy_picture_to_screen(frame);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_F11;
  SDL_PushEvent(&e);
  for (int i = 0; i < 40; ++i) wait_vertical_retrace();
  Display* d = XOpenDisplay(nullptr);
  if (!d) end_program(3);
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, 1280, 1024, AllPlanes, ZPixmap);
  if (!image) end_program(4);
  const auto rgb = [&](int x, int y) { return uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF; };
  const bool ok = rgb(2, 40) == 0xFF0000 && rgb(637, 980) == 0xFF0000 && rgb(642, 40) == 0x0000FF &&
                  rgb(1277, 988) == 0x0000FF && rgb(640, 10) == 0 && rgb(640, 1015) == 0;
  XDestroyImage(image);
  XCloseDisplay(d);
  end_program(ok ? 10 : 11);
}

TEST_F(RunningWindowTest, F11WithoutAWindowManagerCoversTheScreenWithTheWholePicture) {
  EXPECT_EXIT(run_window(WindowOptions{}, fullscreen_flow), ::testing::ExitedWithCode(10), "");
}

}  // namespace
