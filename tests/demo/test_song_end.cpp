// A song that ends or loops before the last scene's end (position 20 row 62) can never finish
// the demonstration: the run says so and ends with status 255, headless and in a window. A song
// that loops after that point, and the jump the key "1" makes, end normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "xm/xm_writer.h"

namespace fs = std::filesystem;
using namespace run_program;

namespace {

// patterns patterns of rows rows, played once each in order, one row every 2.5/255 s (one tick
// a row at 255 BPM) so that a run through a whole song takes little time; a sync command W00
// (no effect) on every row, so that keys are read on every row.
xm::Module fast_song(int patterns, int rows = 64) {
  xm::Module m;
  m.channels = 2;
  m.speed = 1;
  m.bpm = 255;
  for (int i = 0; i < patterns; ++i) {
    m.patterns.emplace_back(rows, 2);
    for (int row = 0; row < rows; ++row) m.patterns.back().at(row, 1).effect = xm::EFFECT_W;
    m.orders.push_back(uint8_t(i));
  }
  return m;
}

xm::Module with_jump(xm::Module m, int pattern, int row, int to_position) {
  xm::Cell& c = m.patterns[size_t(pattern)].at(row, 0);
  c.effect = 0xB;
  c.param = uint8_t(to_position);
  return m;
}

// 21 positions of 64 rows: the demonstration ends at row 62 of position 20, and the song jumps
// back to its start right after that row.
xm::Module loops_after_the_end() { return with_jump(fast_song(21, 64), 20, 62, 0); }

// Positions 5..24 name patterns the file does not hold: libxmp skips them and goes back to the
// start after position 4.
xm::Module missing_patterns() {
  xm::Module m = fast_song(5);
  for (int i = 5; i < 25; ++i) m.orders.push_back(uint8_t(100 + i));
  return m;
}

const char* const report = "retrace: music player: the song does not reach the end of the demonstration: ";
const char* const before_the_end = ", before position 20 row 62 where the demonstration ends\n";

class SongEnd : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!have_content()) GTEST_SKIP() << "no built-in content in " << data;
    dir = fresh_test_folder("retrace_song_end_");
    fs::copy_file(data + "/vastel.dat", dir / "vastel.dat");
  }
  void use_song(const xm::Module& m) { ASSERT_TRUE(xm::save_module(m, (dir / "vastsong.xm").string())); }
};

TEST_F(SongEnd, ASongThatLoopsBeforeTheLastSceneEndsTheRun) {
  struct Case {
    const char* name;
    xm::Module song;
    const char* keys;
    const char* what;   // the report's detail up to "before ..."
  };
  xm::Module restarting = fast_song(12);
  restarting.restart = 6;
  const Case cases[] = {
      {"ten positions", fast_song(10), "", "it loops at position 9 row 63 (back to position 0 row 0)"},
      {"a single order", fast_song(1), "", "it loops at position 0 row 63 (back to position 0 row 0)"},
      {"a short single order", fast_song(1, 8), "", "it loops at position 0 row 7 (back to position 0 row 0)"},
      {"a jump back (B03)", with_jump(fast_song(25), 8, 63, 3), "",
       "it loops at position 8 row 63 (back to position 3 row 0)"},
      {"a restart position", restarting, "", "it loops at position 11 row 63 (back to position 6 row 0)"},
      {"missing patterns", missing_patterns(), "", "it loops at position 4 row 63 (back to position 0 row 0)"},
      // The key "1" during the title jumps to position 15, which is no loop; the song then
      // loops at its end. Where position 15 does not exist the jump is ignored.
      {"18 positions, and the key 1", fast_song(18), " --keys 49@0.1",
       "it loops at position 17 row 63 (back to position 0 row 0)"},
      {"ten positions, and the key 1", fast_song(10), " --keys 49@0.1",
       "it loops at position 9 row 63 (back to position 0 row 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + c.keys);
    use_song(c.song);
    const Outcome r = run_in(dir, std::string("--headless --trace t.txt") + c.keys, "", 60);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_EQ(r.err, std::string(report) + c.what + before_the_end);
    const std::string trace = read_file(dir / "t.txt");
    EXPECT_TRUE(trace.ends_with("\nE 255\n")) << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    if (*c.keys) {
      EXPECT_NE(trace.find("\nJ 15\n"), std::string::npos);
    }
    EXPECT_EQ(r.out.find("VaRKO"), std::string::npos);   // no farewell
  }
}

// The end is where the song loops, on every clock: a --start past the loop's first round is
// fast-forwarded into it, and a window run plays it with and without a sound device.
TEST_F(SongEnd, EveryClockEndsAtTheLoop) {
  use_song(fast_song(3));
  const std::string detail = std::string(report) + "it loops at position 2 row 63 (back to position 0 row 0)" +
                             before_the_end;
  {
    SCOPED_TRACE("headless, from --start p1");
    const Outcome r = run_in(dir, "--headless --start p1", "", 60);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, detail);
  }
  if (status_of("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
  for (const char* args : {"--trace t.txt", "--no-sound --trace t.txt", "--start p1 --trace t.txt"}) {
    SCOPED_TRACE(std::string("window ") + args);
    const Outcome r = run_in_window(dir, args, 60);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find(detail), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(dir / "t.txt").ends_with("\nE 255\n"));
  }
}

// The demonstration ends at row 62 of position 20: a song that loops right after it ends
// normally, with or without the key "1" (a jump from the title to position 15). So does a song
// whose jump back the key's jump skips.
TEST_F(SongEnd, ASongThatReachesTheLastSceneEndsNormally) {
  struct Case {
    const char* name;
    xm::Module song;
    const char* keys;
  };
  const Case cases[] = {
      {"a loop right after position 20 row 62", loops_after_the_end(), ""},
      {"a loop right after position 20 row 62, and the key 1", loops_after_the_end(), " --keys 49@0.1"},
      {"a jump back at position 8, skipped by the key 1", with_jump(fast_song(25), 8, 63, 3), " --keys 49@0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_song(c.song);
    const Outcome r = run_in(dir, std::string("--headless --trace t.txt") + c.keys, "", 120);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string trace = read_file(dir / "t.txt");
    EXPECT_NE(trace.find("\nS 20 62\n"), std::string::npos);
    EXPECT_TRUE(trace.ends_with("\nE 0\n"));
    if (*c.keys) {
      EXPECT_NE(trace.find("\nJ 15\n"), std::string::npos);
    }
  }
}

}  // namespace
