// The window on a real (virtual) X server: what it shows, and how the program ends through it.
// The test starts its own Xvfb and skips when none can be started.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/av_offset.h"
#include "machine/keyboard.h"
#include "machine/program_end.h"
#include "machine/vga.h"
#include "base/steady_time.h"
#include "machine/viewer.h"
#include "window/window.h"
#include "window/window_internal.h"
#include "support/xvfb.h"
#include "machine/hud.h"

extern char** environ;

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_x_server()) GTEST_SKIP() << "no X server could be started (Xvfb)";
  }
  Rgb pixel(int x, int y) const {
    const uint8_t* p = rgb.data() + (size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
  void render() {
    window_render();
    ASSERT_TRUE(window_read_pixels(rgb, width, height));
    window_present();
  }
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
};

// Left half colour 1, right half colour 2, and the top picture line colour 3.
void draw_known_frame() {
  uint8_t frame[FRAME_BYTES];
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) frame[320 * y + x] = y == 0 ? 3 : x < 160 ? 1 : 2;
  uint8_t palette[PALETTE_BYTES] = {};
  const uint8_t entries[4][3] = {{0, 63, 0}, {63, 0, 0}, {0, 32, 63}, {10, 20, 30}};
  std::memcpy(palette, entries, sizeof entries);
  set_palette(palette);
  copy_picture_to_screen(frame);
}

TEST_F(WindowTest, ShowsTheScreenThroughTheColourTableAs43) {
  std::string error;
  ASSERT_TRUE(window_open(WindowOptions{}, error)) << error;
  draw_known_frame();
  render();
  ASSERT_EQ(width, 960);   // --scale 3
  ASSERT_EQ(height, 720);
  const Rgb red{255, 0, 0}, blue{0, 129, 255}, top{40, 80, 121}, black{0, 0, 0};
  EXPECT_EQ(pixel(0, 719), red);
  EXPECT_EQ(pixel(479, 360), red);
  EXPECT_EQ(pixel(480, 360), blue);
  EXPECT_EQ(pixel(959, 719), blue);
  EXPECT_EQ(pixel(10, 0), top);
  EXPECT_EQ(pixel(10, 2), top);   // one picture line is 3.6 window lines
  EXPECT_EQ(pixel(10, 4), red);

  // A wider window: the 4:3 picture (960x720) centred between black bars.
  window_set_size(1200, 720);
  render();
  ASSERT_EQ(width, 1200);
  EXPECT_EQ(pixel(119, 360), black);
  EXPECT_EQ(pixel(120, 360), red);
  EXPECT_EQ(pixel(1079, 360), blue);
  EXPECT_EQ(pixel(1080, 360), black);

  // A colour-table change shows without a new picture.
  write_dac_entry(1, 0, 0, 63);
  render();
  EXPECT_EQ(pixel(300, 360), (Rgb{0, 0, 255}));
  window_close();
}

TEST_F(WindowTest, BorderAndIntegerScaling) {
  std::string error;
  WindowOptions options;
  options.border = true;
  options.integer_scaling = true;
  options.scale = 2;
  ASSERT_TRUE(window_open(options, error)) << error;
  draw_known_frame();
  render();
  // The first window fits the whole-factor picture: 2x2, no bars.
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 400);
  EXPECT_EQ(pixel(100, 0), (Rgb{40, 80, 121}));
  window_set_size(640, 480);
  render();
  ASSERT_EQ(height, 480);
  // Two window pixels per picture pixel on both axes: 640x400 at (0, 40); the border is
  // colour 0 (green).
  const Rgb green{0, 255, 0}, red{255, 0, 0}, blue{0, 129, 255}, top{40, 80, 121};
  EXPECT_EQ(pixel(0, 240), red);
  EXPECT_EQ(pixel(319, 240), red);
  EXPECT_EQ(pixel(320, 240), blue);
  EXPECT_EQ(pixel(100, 39), green);
  EXPECT_EQ(pixel(100, 40), top);
  EXPECT_EQ(pixel(100, 41), top);
  EXPECT_EQ(pixel(100, 42), red);
  EXPECT_EQ(pixel(100, 439), red);
  EXPECT_EQ(pixel(100, 440), green);
  window_close();
}

// Xvfb's screen is 1280x1024: scale 5 (1600x1200) would not fit, scale 4 does.
TEST_F(WindowTest, TheFirstWindowFitsTheScreen) {
  std::string error;
  WindowOptions large;
  large.scale = 5;
  ASSERT_TRUE(window_open(large, error)) << error;
  render();
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 960);
  window_close();
}

// The flows below run inside run_window in a child process, which ends with their status.
void push_sdl_key(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

void push_sdl_text(const char* text) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void keys_flow() {
  wait_vertical_retrace();
  push_sdl_key(SDLK_F1);       // the window's own key: not passed on
  // Pause, resume, mute and unmute: neither the keys nor their text reach the queue.
  for (int twice = 0; twice < 2; ++twice) {
    push_sdl_key(SDLK_SPACE);
    push_sdl_text(" ");
    push_sdl_key(SDLK_m);
    push_sdl_text("m");
  }
  // Volume: down, down, up (100, 90, 80, 90); the keys that type keep their text too.
  push_sdl_key(SDLK_DOWN);
  push_sdl_key(SDLK_MINUS);
  push_sdl_text("-");
  push_sdl_key(SDLK_UP);
  push_sdl_key(SDLK_ESCAPE);
  push_sdl_text("1");
  push_sdl_key(SDLK_F2);
  const int expected[] = {27, 49, 0, 0x3C};
  for (int code : expected)
    if (read_key() != code) end_program(1);
  for (int i = 0; i < 5; ++i) wait_vertical_retrace();
  if (viewer_volume() != 90 || viewer_muted() || viewer_paused()) end_program(3);
  end_program(key_pressed() ? 2 : 7);
}

// [ and ] step the picture offset and never reach the key queue; the offset shows for 2 s.
void offset_keys_flow() {
  wait_vertical_retrace();
  push_sdl_text("[");
  push_sdl_text("]]x");
  if (read_key() != 'x') end_program(1);
  if (av_offset_ms() != AV_OFFSET_STEP_MS) end_program(2);
  const int64_t now = steady_now_ns();
  if (hud_text(false, 0, now) != "AV OFFSET +5 MS") end_program(3);
  if (!hud_text(false, 0, now + 2100000000).empty()) end_program(4);
  end_program(key_pressed() ? 5 : 9);
}

int shut_down(int) { end_program(255); }

void interrupt_flow() {
  set_end_hook(END_SHUTDOWN, shut_down);
  raise(SIGINT);   // Ctrl+C in the terminal
  for (;;) wait_vertical_retrace();
}

void window_close_flow() {
  set_end_hook(END_SHUTDOWN, shut_down);
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  for (;;) wait_vertical_retrace();
}

void returning_flow() { wait_vertical_retrace(); }

// F12 in a fresh folder: the PNG must hold the raw picture (or its 1280x960 enlargement).
void screenshot_flow() {
  const auto dir = std::filesystem::temp_directory_path() / ("retrace-shot-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  if (chdir(dir.c_str()) != 0) end_program(1);
  draw_known_frame();
  push_sdl_key(SDLK_F12);
  for (int i = 0; i < 200 && !std::filesystem::exists("retrace-0001.png"); ++i) wait_vertical_retrace();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  int status = 1;
  if (png_image_begin_read_from_file(&image, "retrace-0001.png")) {
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
      const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = rgb.data() + (size_t(y) * image.width + x) * 3;
        return Rgb{p[0], p[1], p[2]};
      };
      const uint32_t w = image.width, h = image.height;
      const bool colours = at(0, h - 1) == Rgb{255, 0, 0} && at(w - 1, h - 1) == Rgb{0, 129, 255} &&
                           at(w / 2 - 1, h / 2) == Rgb{255, 0, 0} && at(w / 2, h / 2) == Rgb{0, 129, 255} &&
                           at(0, 0) == Rgb{40, 80, 121};
      status = !colours ? 2 : (w == 320 && h == 200) ? 10 : (w == 1280 && h == 960) ? 11 : 3;
    }
  }
  std::filesystem::remove_all(dir);
  end_program(status);
}

class RunWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WindowTest::SetUp();
  }
};

TEST_F(RunWindowTest, TheProgramEndsWithTheFlowsStatus) {
  EXPECT_EXIT(run_window(WindowOptions{}, keys_flow), ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(run_window(WindowOptions{}, returning_flow), ::testing::ExitedWithCode(0), "");
}

TEST_F(RunWindowTest, BracketsStepThePictureOffsetAndAreNotPassedOn) {
  EXPECT_EXIT(run_window(WindowOptions{}, offset_keys_flow), ::testing::ExitedWithCode(9), "");
}

TEST_F(RunWindowTest, CtrlCAndClosingTheWindowRunTheCleanShutdown) {
  EXPECT_EXIT(run_window(WindowOptions{}, interrupt_flow), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(run_window(WindowOptions{}, window_close_flow), ::testing::ExitedWithCode(255), "");
}

TEST_F(RunWindowTest, F12SavesTheRawPictureOrA43Enlargement) {
  EXPECT_EXIT(run_window(WindowOptions{}, screenshot_flow), ::testing::ExitedWithCode(10), "retrace-0001.png");
  WindowOptions aspect;
  aspect.screenshot_aspect = true;
  EXPECT_EXIT(run_window(aspect, screenshot_flow), ::testing::ExitedWithCode(11), "retrace-0001.png");
}

void run_without(bool x_display_named) {
  // An X display that does not exist, or none at all (SDL then falls back to a driver that
  // shows nothing, which must not count as a window).
  if (x_display_named) {
    setenv("DISPLAY", ":4095", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  } else {
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("WAYLAND_DISPLAY", "/nonexistent/wayland", 1);
  }
  std::exit(run_window(WindowOptions{}, returning_flow));
}

TEST(RunWindowWithoutDisplay, SaysToUseHeadless) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* message = "cannot open a window: .*; use --headless to run without a display";
  EXPECT_EXIT(run_without(true), ::testing::ExitedWithCode(1), message);
  EXPECT_EXIT(run_without(false), ::testing::ExitedWithCode(1), message);
}

}  // namespace
