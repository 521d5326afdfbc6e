// The window backend's arithmetic: retrace timing, letterbox, colour scaling, key codes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/rgb_scaler.h"
#include "window/dos_keys.h"
#include "window/window.h"
#include "window/window_view.h"
#include "window/window_internal.h"

namespace {

// 1007 retrace periods are exactly 14.368 s (p = 800*449/25175000 s = 14368000000/1007 ns).
constexpr int64_t P1007 = 14368000000;
constexpr int64_t EPOCH = 987654321012345;

TEST(RetraceClock, NextRetraceIsTheFirstStartStrictlyAfterNow) {
  struct Case {
    int64_t now;    // relative to the epoch
    int64_t next;   // relative to the epoch
  } cases[] = {
      {-5, 0},                           // before the first retrace
      {0, 14268124},                     // at a retrace start: the following one (two-phase)
      {1, 14268124},
      {14268123, 14268124},              // p = 14268123.14 ns: rounded up to whole ns
      {14268124, 28536247},              // just inside retrace 1 waits for retrace 2
      {14268124 + 60000, 28536247},      // still during retrace 1
      {P1007 - 1, P1007},                // retrace 1007 falls on a whole nanosecond
      {P1007, P1007 + 14268124},
      {P1007 * 5000 - 1, P1007 * 5000},  // ten hours on: no drift
  };
  for (const Case& c : cases)
    EXPECT_EQ(next_retrace_ns(EPOCH + c.now, EPOCH) - EPOCH, c.next) << "now " << c.now;
}

TEST(RetraceClock, WaitingRetraceAfterRetraceRunsAt70086MilliHertz) {
  // A fake clock that jumps to each returned time: 1007 waits take exactly 14.368 s, and each
  // step is one period (14268123 or 14268124 ns).
  int64_t now = EPOCH;
  for (int i = 0; i < 1007; ++i) {
    const int64_t next = next_retrace_ns(now, EPOCH);
    ASSERT_TRUE(next - now == 14268123 || next - now == 14268124) << i;
    now = next;
  }
  EXPECT_EQ(now - EPOCH, P1007);
}

TEST(Letterbox, FitsA43PictureCentred) {
  struct Case {
    int w, h;
    bool integer;
    ViewRect r;
  } cases[] = {
      {960, 720, false, {0, 0, 960, 720}},
      {1920, 1080, false, {240, 0, 1440, 1080}},
      {1000, 700, false, {33, 0, 933, 700}},     // 933.3 wide
      {801, 1001, false, {0, 200, 801, 601}},    // 600.75 high
      // Whole factors on both axes, their ratio nearest 6/5 that fits.
      {960, 720, true, {0, 60, 960, 600}},       // 3x3 (3x2 would be 3/2)
      {800, 600, true, {80, 0, 640, 600}},       // 2x3: the most lines; 2x2 is no nearer 6/5
      {1920, 1080, true, {320, 40, 1280, 1000}}, // 4x5
      {1600, 1200, true, {0, 0, 1600, 1200}},    // 5x6: exactly 4:3
      {3840, 2160, true, {640, 80, 2560, 2000}}, // 8x10
      {700, 1080, true, {30, 240, 640, 600}},    // the width limits it to 2x3
      {300, 199, true, {17, 0, 265, 199}},       // under 320x200: the plain fit
      {0, 0, false, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const ViewRect r = letterbox_rect(c.w, c.h, c.integer);
    EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h << " integer " << c.integer;
    EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h << " integer " << c.integer;
    EXPECT_EQ(r.w, c.r.w) << c.w << "x" << c.h << " integer " << c.integer;
    EXPECT_EQ(r.h, c.r.h) << c.w << "x" << c.h << " integer " << c.integer;
  }
}

TEST(Letterbox, EveryWindowSizeGetsAnInsideCentred43Rectangle) {
  for (int integer = 0; integer < 2; ++integer)
    for (int h = 1; h < 1300; h += 7)
      for (int w = 1; w < 1900; w += 13) {
        const ViewRect r = letterbox_rect(w, h, integer);
        ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h) << w << "x" << h;
        if (integer && h >= 200 && w >= 320) {
          ASSERT_TRUE(r.w % 320 == 0 && r.h % 200 == 0) << w << "x" << h;
          const int fx = r.w / 320, fy = r.h / 200;
          ASSERT_TRUE(fy >= fx && 2 * fy <= 3 * fx) << w << "x" << h;
          ASSERT_TRUE(fy == h / 200 || fy + 1 > 3 * (w / 320) / 2) << w << "x" << h;
        } else {
          ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 3) << w << "x" << h;   // 4:3 to the pixel
        }
        ASSERT_LE(std::abs((w - r.w) - 2 * r.x), 1) << w << "x" << h;
        ASSERT_LE(std::abs((h - r.h) - 2 * r.y), 1) << w << "x" << h;
        if (!integer) {
          ASSERT_TRUE(r.w == w || r.h == h) << w << "x" << h;   // fills one side
        }
      }
}

TEST(FirstWindow, FitsTheScreenAndTheWholeFactorPicture) {
  struct Case {
    int scale;
    bool integer;
    int usable_w, usable_h;
    FirstWindow f;
  } cases[] = {
      {3, false, 1920, 1050, {960, 720, 3}},
      {5, false, 1920, 1050, {1280, 960, 4}},    // 1600x1200 is taller than the screen
      {5, false, 1500, 1400, {1280, 960, 4}},    // and wider
      {5, false, 0, 0, {1600, 1200, 5}},         // usable area unknown: as asked
      {4, false, 300, 200, {320, 240, 1}},       // nothing fits: the smallest
      {1, true, 1920, 1050, {320, 200, 1}},
      {2, true, 1920, 1050, {640, 400, 2}},      // 2x2 (2x3 is 3/2, further from 6/5)
      {3, true, 1920, 1050, {960, 800, 3}},      // 3x4
      {4, true, 1920, 1050, {1280, 1000, 4}},    // 4x5
      {5, true, 1920, 1050, {1280, 1000, 4}},    // 5x6 is 1200 high
      {16, true, 0, 0, {5120, 3800, 16}},        // 16x19
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale) + " integer " + std::to_string(c.integer));
    const FirstWindow f = first_window_size(c.scale, c.integer, c.usable_w, c.usable_h);
    EXPECT_EQ(f.w, c.f.w);
    EXPECT_EQ(f.h, c.f.h);
    EXPECT_EQ(f.scale, c.f.scale);
    if (c.integer) {
      // The integer-scaled picture fills the window.
      const ViewRect r = letterbox_rect(f.w, f.h, true);
      EXPECT_EQ(r.w, f.w);
      EXPECT_EQ(r.h, f.h);
    }
  }
  for (int scale = 1; scale <= 16; ++scale) {
    const FirstWindow f = first_window_size(scale, true, 0, 0);
    const ViewRect r = letterbox_rect(f.w, f.h, true);
    ASSERT_TRUE(r.w == f.w && r.h == f.h) << scale;
  }
}

TEST(FirstWindow, OptionsThatCannotApplyAreNamed) {
  struct Case {
    int scale;
    bool crt, border, integer, fullscreen;
    int display_h;
    std::vector<std::string> notes;
  } cases[] = {
      {3, false, false, false, false, 1080, {}},
      {5, false, false, false, false, 1080,
       {"scale 5 (1600x1200) does not fit the screen's usable 1920x1050: the window opens at scale 4 (1280x960)"}},
      {3, true, false, false, false, 1080,
       {"--crt draws its lines on a picture at least 800 lines high; this one is 720: they show in a larger "
        "window or in full screen (F11)"}},
      {4, true, false, false, false, 1080, {}},
      {3, true, false, false, true, 1080, {}},   // full screen: 1080 lines
      {3, true, false, false, true, 768, {"--crt draws its lines on a picture at least 800 lines high; this one is 768, so they do not show"}},
      {3, false, true, false, false, 1080,
       {"--border paints the bars beside the picture in colour 0; this window (960x720) leaves none: they show "
        "when its shape differs from the picture's"}},
      {3, false, true, true, false, 1080,
       {"--border paints the bars beside the picture in colour 0; this window (960x800) leaves none: they show "
        "when its shape differs from the picture's"}},
      {3, false, true, false, true, 1080, {}},   // 1920x1080: bars left and right
  };
  for (const Case& c : cases) {
    WindowOptions o;
    o.scale = c.scale;
    o.crt = c.crt;
    o.border = c.border;
    o.integer_scaling = c.integer;
    o.fullscreen = c.fullscreen;
    const int display_w = c.display_h * 16 / 9, usable_h = c.display_h - 30;
    const FirstWindow f = first_window_size(c.scale, c.integer, display_w, usable_h);
    EXPECT_EQ(window_start_notes(o, f, display_w, usable_h, display_w, c.display_h), c.notes)
        << "scale " << c.scale << " crt " << c.crt << " border " << c.border << " full " << c.fullscreen;
  }
}

// The heads-up line shows a data folder as it is spelt: every letter of both cases, the digits
// and the punctuation of paths have their own glyph.
TEST(HudFont, DrawsPathsInBothCases) {
  for (char c = '0'; c <= '9'; ++c) EXPECT_TRUE(hud_font_has(c)) << c;
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_TRUE(hud_font_has(c)) << c;
  for (char c = 'a'; c <= 'z'; ++c) EXPECT_TRUE(hud_font_has(c)) << c;
  for (char c : std::string("/._-+:,()~'=!%?")) EXPECT_TRUE(hud_font_has(c)) << c;
}

TEST(ColourScaling, SixBitsBecomeEightAsV255Over63) {
  const int cases[][2] = {{0, 0}, {1, 4}, {31, 125}, {32, 129}, {62, 250}, {63, 255}, {64 + 63, 255}};
  for (const auto& c : cases) EXPECT_EQ(dac_to_8bit(uint8_t(c[0])), c[1]) << c[0];
}

TEST(KeyCodes, KeysBecomeDosConsoleCodes) {
  struct Case {
    SDL_Keycode key;
    uint16_t mod;
    std::vector<int> codes;
  } cases[] = {
      {SDLK_ESCAPE, 0, {27}},          {SDLK_RETURN, 0, {13}},          {SDLK_KP_ENTER, 0, {13}},
      {SDLK_BACKSPACE, 0, {8}},        {SDLK_TAB, 0, {9}},              {SDLK_F1, 0, {0, 0x3B}},
      {SDLK_F2, 0, {0, 0x3C}},         {SDLK_F10, 0, {0, 0x44}},        {SDLK_UP, 0, {0, 0x48}},
      {SDLK_DOWN, 0, {0, 0x50}},       {SDLK_LEFT, 0, {0, 0x4B}},       {SDLK_RIGHT, 0, {0, 0x4D}},
      {SDLK_HOME, 0, {0, 0x47}},       {SDLK_END, 0, {0, 0x4F}},        {SDLK_PAGEUP, 0, {0, 0x49}},
      {SDLK_PAGEDOWN, 0, {0, 0x51}},   {SDLK_INSERT, 0, {0, 0x52}},     {SDLK_DELETE, 0, {0, 0x53}},
      {SDLK_a, KMOD_LCTRL, {1}},       {SDLK_z, KMOD_RCTRL, {26}},
      {SDLK_1, 0, {}},                 {SDLK_a, 0, {}},                 {SDLK_LSHIFT, 0, {}},
  };
  for (const Case& c : cases) {
    int codes[2] = {-1, -1};
    const int n = dos_codes_for_key(c.key, c.mod, codes);
    EXPECT_EQ(std::vector<int>(codes, codes + n), c.codes) << SDL_GetKeyName(c.key);
  }
}

TEST(KeyCodes, TypedTextBecomesAsciiOrCodePage437) {
  struct Case {
    const char* text;
    std::vector<int> codes;
  } cases[] = {
      {"1", {49}},           {"a", {97}},         {" ", {32}},       {"~", {126}},
      {"ab", {97, 98}},      {"\xC3\xA4", {0x84}}, {"\xC3\xB6", {0x94}},
      {"\xE2\x82\xAC", {}},  // the euro sign has no code
      {"\xC3", {}},          {"\xC3z", {122}},     // broken sequences are dropped
      {"\x7F", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(dos_codes_for_text(c.text), c.codes) << c.text;
}

// The web page sends the demonstration the same DOS codes as the window: every key its maps
// name (keys without a character, control keys, code page 437 letters) gives the window's codes.
TEST(KeyCodes, ThePageSendsTheWindowsCodes) {
  std::ifstream in(RETRACE_SOURCE_DIR "/web/retrace-page.js");
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  auto map_of = [&](const std::string& name) {
    const size_t at = text.find("const " + name + " = {");
    EXPECT_NE(at, std::string::npos) << name;
    return at == std::string::npos ? std::string() : text.substr(at, text.find('}', at) - at);
  };
  // The page's key names (KeyboardEvent.key) as SDL names them.
  auto sdl_key = [](std::string key) {
    if (key.starts_with("Arrow")) key = key.substr(5);
    if (key == "Enter") key = "Return";
    return SDL_GetKeyFromName(key.c_str());
  };
  int compared = 0;
  const std::regex entry(R"(([A-Za-z0-9]+): (\d+))");
  for (const char* name : {"scanCodes", "controlCodes"}) {
    const std::string map = map_of(name);
    for (std::sregex_iterator m(map.begin(), map.end(), entry), end; m != end; ++m) {
      const SDL_Keycode key = sdl_key((*m)[1]);
      ASSERT_NE(key, SDLK_UNKNOWN) << (*m)[1];
      int codes[2] = {-1, -1};
      const int n = dos_codes_for_key(key, 0, codes);
      const int page_code = std::stoi((*m)[2]);
      const std::vector<int> page_codes =
          std::string(name) == "scanCodes" ? std::vector<int>{0, page_code} : std::vector<int>{page_code};
      EXPECT_EQ(std::vector<int>(codes, codes + n), page_codes) << (*m)[1];
      ++compared;
    }
  }
  const std::string letters = map_of("cp437Letters");
  const std::regex letter(R"('([^']+)': 0x([0-9a-f]+))");
  for (std::sregex_iterator m(letters.begin(), letters.end(), letter), end; m != end; ++m) {
    EXPECT_EQ(dos_codes_for_text((*m)[1].str().c_str()), std::vector<int>{std::stoi((*m)[2], nullptr, 16)}) << (*m)[1];
    ++compared;
  }
  EXPECT_GE(compared, 30) << "the page's key maps were not found";
}

TEST(Screenshot, NameIsTheFirstFreeNumber) {
  const auto dir = std::filesystem::temp_directory_path() / ("retrace-shots-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  EXPECT_EQ(next_screenshot_name(dir.string()), "retrace-0001.png");
  std::ofstream(dir / "retrace-0001.png") << "x";
  std::ofstream(dir / "retrace-0002.png") << "x";
  std::ofstream(dir / "retrace-0004.png") << "x";
  EXPECT_EQ(next_screenshot_name(dir.string()), "retrace-0003.png");
  std::filesystem::remove_all(dir);
}

}  // namespace
