// In a window, the sync commands run on the music thread: with a song that switches the palette
// on every row, the trace's P lines still name the colour table its L and B lines lead to.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "support/palette_replay.h"
#include "xm/xm_writer.h"

namespace fs = std::filesystem;
using namespace run_program;

namespace {

// 24 patterns of 64 rows at 60 ms a row; channel 0 gives W01 and W02 on alternate rows, channel 1
// a note now and then, so that the audio thread renders something.
xm::Module switching_song() {
  xm::Module m;
  m.channels = 2;
  m.speed = 3;
  m.bpm = 125;
  m.instruments.push_back(xm::square_instrument(8000));
  for (int p = 0; p < 24; ++p) {
    xm::Pattern pattern(64, 2);
    for (int row = 0; row < 64; ++row) {
      pattern.at(row, 0).effect = xm::EFFECT_W;
      pattern.at(row, 0).param = uint8_t(1 + row % 2);
      if (row % 8 == 0) pattern.at(row, 1) = {uint8_t(49 + row / 8), 1, 0x30, 0, 0};
    }
    m.patterns.push_back(pattern);
    m.orders.push_back(uint8_t(p));
  }
  return m;
}

palette_replay::Table palette_of(const fs::path& pcx) {
  const std::string bytes = read_file(pcx);
  palette_replay::Table p(768);
  for (size_t i = 0; i < 768 && bytes.size() >= 768; ++i) p[i] = uint8_t(uint8_t(bytes[bytes.size() - 768 + i]) >> 2);
  return p;
}

TEST(TraceOrderWindow, PaletteSwitchOnEveryRowKeepsEveryPresentTrue) {
  if (status_of("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
  const fs::path dir = fs::path(RETRACE_BINARY_DIR) / "test-files" / "trace_order_window";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(status_of("'" + bin + "/retrace-tool' assets '" + dir.string() + "' >/dev/null"), 0);
  ASSERT_TRUE(xm::save_module(switching_song(), (dir / "vastsong.xm").string()));
  ASSERT_EQ(status_of("cd '" + dir.string() + "' && '" + bin + "/retrace-tool' extract vastel.dat pictures zoom_3.pcx >/dev/null"), 0);

  const Outcome run = run_in_window(dir, "--keys 27@20 --trace trace.txt", 90);
  ASSERT_EQ(run.status, 255) << run.err;

  palette_replay::Table main = palette_of(dir / "pictures" / "zoom_3.pcx"), reversed(768);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) reversed[size_t(3 * i + c)] = main[size_t(3 * (255 - i) + c)];
  const palette_replay::Result r =
      palette_replay::replay((dir / "trace.txt").string(), {main, reversed}, palette_replay::Table(768, 0));
  EXPECT_EQ(r.wrong, 0) << "first: " << r.first_wrong;
  EXPECT_EQ(r.unknown_uploads, 0);
  EXPECT_GT(r.uploads, 200);   // about one a row
  EXPECT_GT(r.presents, 1000);
  RecordProperty("presents", int(r.presents));
  RecordProperty("uploads", int(r.uploads));
}

}  // namespace
