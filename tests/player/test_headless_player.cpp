// The player on the virtual clock: row timing, sync commands, keys, position jumps, loops,
// the rendered music and the fatal report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "scenes/stage.h"
#include "demo/music.h"
#include "machine/keyboard.h"
#include "machine/music_clock.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "player/player_internal.h"
#include "song.h"

namespace {

using song::Session;

struct Raised {
  int command, position, row;
  int64_t t;
  bool operator==(const Raised& o) const { return command == o.command && position == o.position && row == o.row; }
};
std::vector<Raised> raised;
void record(int command, int position, int row) { raised.push_back({command, position, row, vclock_now()}); }
void to_sync_callback(int command, int, int) { sync_callback(command); }

struct Status {
  int position, row;
  bool operator==(const Status&) const = default;
};
Status status() {
  Status s{};
  EXPECT_EQ(player_status(s.position, s.row), 0);
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HeadlessPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    raised.clear();
    stage.quit_request = 0;
    while (key_pressed()) read_key();
  }
};

// The status after every retrace is the latest row whose first sample lies at or before t, rows
// being speed ticks of rate*2.5/bpm samples (truncated) each.
TEST_F(HeadlessPlayer, StatusFollowsTheRowTimingOfSpeedAndTempo) {
  struct Case {
    int speed, bpm, rate;
  };
  for (const Case c : {Case{6, 125, 44100}, Case{3, 127, 44100}, Case{5, 150, 48000}, Case{2, 97, 22050},
                       Case{1, 255, 32000}}) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " bpm " << c.bpm << " rate " << c.rate);
    const int rows = 16;
    Session session(song::save(song::module(2, rows, c.speed, c.bpm), "timing"), c.rate);
    const int64_t row_frames = c.speed * song::tick_frames(c.rate, c.bpm);
    for (int retrace = 1; retrace <= 300; ++retrace) {
      wait_vertical_retrace();
      const Status s = status();
      const int64_t t = vclock_now();
      int64_t r = 0;
      while (quanta_reached_sample(t, (r + 1) * row_frames, c.rate)) ++r;
      ASSERT_EQ(s, (Status{int(r / rows % 2), int(r % rows)})) << "retrace " << retrace;
    }
  }
}

// Row k of a 6/125 module starts at 0.12 k s; retrace 9 is the first at or after 0.12 s. The
// commands of a row come in channel order, before the T line of the retrace that reached it.
TEST_F(HeadlessPlayer, CommandsOfARowReachTheHandlerInChannelOrderInsideTheAdvance) {
  xm::Module m = song::module(1, 4);
  song::put_w(m, 0, 0, 3, 12);
  song::put_w(m, 0, 0, 1, 11);
  song::put_w(m, 0, 1, 2, 22);
  song::put_w(m, 0, 1, 0, 21);
  const std::string path = song::save(m, "order");
  const std::string trace = (std::filesystem::path(path).parent_path() / "trace.txt").string();
  ASSERT_TRUE(trace_open(trace.c_str()));
  {
    Session session(path);
    player_set_sync_handler(to_sync_callback);
    for (int i = 0; i < 10; ++i) wait_vertical_retrace();
    update_music_status();
  }
  trace_close();
  std::vector<std::string> expected{"C 11", "C 12"};
  for (int n = 1; n <= 8; ++n) expected.push_back("T " + std::to_string(n));
  for (const char* line : {"C 21", "C 22", "T 9", "T 10", "S 0 1"}) expected.push_back(line);
  EXPECT_EQ(lines_of(song::read_file(trace)), expected);
}

// A key due at the same instant as a row is in the queue when that row's command reads it.
TEST_F(HeadlessPlayer, KeyDueWhenARowStartsIsReadByItsCommand) {
  xm::Module m = song::module(1, 4);
  song::put_w(m, 0, 1, 0, 0);
  song::put_w(m, 0, 2, 0, 0);
  Session session(song::save(m, "keys"));
  vclock_add_key(27, 120000000);   // row 1 starts at 0.12 s: sample 5292
  vclock_add_key('a', 130000000);
  player_set_sync_handler(to_sync_callback);
  for (int i = 0; i < 8; ++i) wait_vertical_retrace();
  EXPECT_EQ(stage.quit_request, 0);
  EXPECT_FALSE(key_pressed());
  wait_vertical_retrace();     // 0.128 s: row 1
  EXPECT_EQ(stage.quit_request, 1);
  for (int i = 0; i < 7; ++i) wait_vertical_retrace();
  EXPECT_TRUE(key_pressed());  // 'a' waits for the next command
  wait_vertical_retrace();     // 0.243 s: row 2
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(stage.quit_request, 1);
}

// The capture's progress bar follows the song: order position and row against its length.
TEST_F(HeadlessPlayer, MusicProgressIsThePositionAndRowAgainstTheSongsLength) {
  const int rows = 8;
  Session session(song::save(song::module(4, rows), "progress"));
  ASSERT_NE(music_clock().progress, nullptr);
  EXPECT_DOUBLE_EQ(music_clock().progress(), 0.0);
  while (!(status() == Status{2, 6})) {}
  EXPECT_DOUBLE_EQ(music_clock().progress(), (2 + 6.0 / rows) / 4);
  session.close();
  EXPECT_LT(music_clock().progress(), 0.0);
}

TEST_F(HeadlessPlayer, PositionJumpContinuesAtRow0FromTheNextRow) {
  const int rows = 8;
  xm::Module m = song::module(17, rows);
  for (int p = 0; p < 17; ++p)
    for (int r = 0; r < rows; ++r) song::put_w(m, p, r, 0, p);
  Session session(song::save(m, "jump"));
  player_set_sync_handler(record);
  while (!(status() == Status{2, 3})) {}
  // The ticks of row (2, 3) still play; the next row is (15, 0), at the sample row 20 would have had.
  set_music_position(15);
  const int64_t next_row_sample = (2 * rows + 3 + 1) * 6 * 882;
  Status s;
  while ((s = status()) == Status{2, 3}) ASSERT_FALSE(quanta_reached_sample(vclock_now(), next_row_sample, 44100));
  EXPECT_EQ(s, (Status{15, 0}));
  EXPECT_TRUE(quanta_reached_sample(vclock_now(), next_row_sample, 44100));
  EXPECT_FALSE(quanta_reached_sample(vclock_now() - 1, next_row_sample, 44100));
  while ((s = status()) == Status{15, 0}) {}
  EXPECT_EQ(s, (Status{15, 1}));
  ASSERT_GE(raised.size(), 3u);
  EXPECT_EQ(raised[raised.size() - 3], (Raised{2, 2, 3, 0}));
  EXPECT_EQ(raised[raised.size() - 2], (Raised{15, 15, 0, 0}));
  EXPECT_EQ(raised.back(), (Raised{15, 15, 1, 0}));
}

// After its last position the module continues at its restart position; rows reached by a pattern
// break raise their commands like any other.
TEST_F(HeadlessPlayer, LoopsAtTheRestartPositionAndRaisesRowsAfterBreaks) {
  xm::Module m = song::module(4, 2);
  m.orders = {0, 1, 2, 3};
  m.restart = 1;
  for (int p = 0; p < 4; ++p)
    for (int r = 0; r < 2; ++r) song::put_w(m, p, r, 1, 10 * p + r);
  m.patterns[2].at(0, 0).effect = 0x0d;   // pattern break to row 1 of the next position
  m.patterns[2].at(0, 0).param = 0x01;
  Session session(song::save(m, "loop"));
  player_set_sync_handler(record);
  for (int i = 0; i < 200; ++i) wait_vertical_retrace();
  const std::vector<Raised> cycle{{10, 1, 0, 0}, {11, 1, 1, 0}, {20, 2, 0, 0}, {31, 3, 1, 0}};
  std::vector<Raised> expected{{0, 0, 0, 0}, {1, 0, 1, 0}};
  while (expected.size() < raised.size()) expected.push_back(cycle[(expected.size() - 2) % cycle.size()]);
  ASSERT_GT(raised.size(), 20u);
  EXPECT_EQ(raised, expected);
}

// Renders a module headless for `retraces` retraces into a WAV file and returns its bytes.
std::string render(const xm::Module& m, const std::string& name, int retraces = 140) {
  const std::string path = song::save(m, name);
  const std::string wav = (std::filesystem::path(path).parent_path() / "out.wav").string();
  {
    Session session(path, 44100, wav);
    for (int i = 0; i < retraces; ++i) wait_vertical_retrace();
  }
  EXPECT_FALSE(std::filesystem::exists(wav + ".part"));
  return song::read_file(wav);
}

xm::Module sounding_note(uint8_t effect, uint8_t param) {
  xm::Module m = song::module(1, 16);
  song::put_note(m, 0, 0, 0);
  m.patterns[0].at(0, 0).effect = effect;
  m.patterns[0].at(0, 0).param = param;
  return m;
}

TEST_F(HeadlessPlayer, WEffectOnASoundingNoteIsSilent) {
  const std::string plain = render(sounding_note(0, 0), "plain");
  const std::string with_w = render(sounding_note(xm::EFFECT_W, 3), "w03");
  const std::string arpeggio = render(sounding_note(0, 3), "arpeggio");
  // 140 retraces = 140 * 359200 / 25175000 s; the WAV holds the samples before that moment.
  const int64_t frames = (int64_t(140) * 359200 * 44100 + 25175000 - 1) / 25175000;
  ASSERT_EQ(plain.size(), size_t(44 + 4 * frames));
  EXPECT_NE(plain.find_first_not_of('\0', 44), std::string::npos);   // the note sounds
  EXPECT_TRUE(with_w == plain);
  EXPECT_FALSE(arpeggio == plain);   // what a W left as type 0 with its parameter would play
}

TEST_F(HeadlessPlayer, TwoRendersAreByteIdentical) {
  xm::Module m = song::module(2, 8);
  song::put_note(m, 0, 0, 0);
  song::put_note(m, 0, 4, 1, 61);
  song::put_note(m, 1, 2, 2, 37);
  m.patterns[1].at(2, 2).effect = 0x04;   // vibrato
  m.patterns[1].at(2, 2).param = 0x48;
  const std::string a = render(m, "det_a", 300), b = render(m, "det_b", 300);
  EXPECT_GT(a.size(), 44u);
  EXPECT_TRUE(a == b);
}

// Mixing ahead on a helper thread gives the same rows and samples as mixing every tick on the
// clock's thread, with position jumps asked for at any moment of a row, one after another, and
// to the position playing; and, in a run that says it asks for no jump, with the helper mixing
// the rows' first ticks too.
TEST_F(HeadlessPlayer, MixingAheadGivesTheSameRowsAndSamples) {
  xm::Module m = song::module(6, 8);
  for (int p = 0; p < 6; ++p)
    for (int r = 0; r < 8; r += 2) song::put_note(m, p, r, p % 4, uint8_t(40 + p + r));
  m.patterns[2].at(3, 1).effect = 0x0f;   // speed 3 from here on
  m.patterns[2].at(3, 1).param = 0x03;
  m.patterns[4].at(5, 2).effect = 0x0e;   // pattern delay of 2 rows
  m.patterns[4].at(5, 2).param = 0xe2;
  for (int p = 0; p < 6; ++p)
    for (int r = 0; r < 8; ++r) song::put_w(m, p, r, 0, p * 8 + r);
  const std::string path = song::save(m, "ahead");
  const std::string wav = (std::filesystem::path(path).parent_path() / "out.wav").string();
  auto run = [&](bool ahead, bool jumps) {
    player_mix_ahead = ahead;
    player_options.jumps_possible = jumps;
    raised.clear();
    {
      Session session(path, 44100, wav);
      player_set_sync_handler(record);
      for (int i = 1; i <= 900; ++i) {
        wait_vertical_retrace();
        if (jumps && (i % 97 == 0 || i % 131 == 0 || i % 131 == 1)) set_music_position(i % 6);
      }
    }
    player_mix_ahead = true;
    player_options.jumps_possible = true;
    std::vector<std::pair<Raised, int64_t>> rows;
    for (const Raised& r : raised) rows.push_back({r, r.t});
    return std::make_pair(rows, song::read_file(wav));
  };
  for (bool jumps : {true, false}) {
    const auto serial = run(false, jumps), ahead = run(true, jumps);
    ASSERT_GT(serial.first.size(), 100u) << jumps;
    EXPECT_EQ(serial.first, ahead.first) << jumps;
    EXPECT_GT(serial.second.size(), 44u) << jumps;
    EXPECT_TRUE(serial.second == ahead.second) << jumps;
  }
}

// With a finish row, a song that loops before it has started that row ends the run through the
// fatal report, at the tick that goes back; the position jumps the program asks for are no loop of
// the song, wherever they go, and a loop after the finish row is none either.
TEST_F(HeadlessPlayer, ASongThatLoopsBeforeTheFinishRowEndsTheRun) {
  struct Case {
    const char* name;
    int song_jump_at;        // the song's own B00 on the last row of this pattern (-1: none)
    int jump_at, jump_to;    // the program's jump, asked for when the status first shows jump_at
    int finish_position;
    const char* report;      // empty: no end before the song has played through twice
    int restart = 0;
  };
  const char* const loop = "retrace: music player: the song does not reach the end of the demonstration: ";
  const Case cases[] = {
      {"a jump back to position 0", -1, 2, 0, 3, ""},
      {"a jump to the position playing", -1, 2, 2, 3, ""},
      {"a jump forward", -1, 0, 3, 3, ""},
      // libxmp counts a loop when playback lands on its restart row a second time, jump or not.
      {"a jump back to the restart position", -1, 2, 1, 3, "", 1},
      {"the song looping after the finish row", -1, -1, 0, 3, ""},
      {"the song looping before the finish row", -1, -1, 0, 4,
       "it loops at position 3 row 7 (back to position 0 row 0), before position 4 row 7 where the demonstration ends\n"},
      {"the song's own jump back", 2, -1, 0, 3,
       "it loops at position 2 row 7 (back to position 0 row 0), before position 3 row 7 where the demonstration ends\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xm::Module m = song::module(4, 8, 1, 250);   // rows of 10 ms
    if (c.song_jump_at >= 0) m.patterns[size_t(c.song_jump_at)].at(7, 0).effect = 0xB;
    m.restart = c.restart;
    const std::string path = song::save(m, "finish_row");
    ::testing::internal::CaptureStderr();
    const int exit_status = exit_status_of([&] {
      Session session(path);
      player_options.finish_position = c.finish_position;
      player_options.finish_row = 7;
      bool jumped = c.jump_at < 0;
      // Two rounds of the song: 64 rows of 10 ms.
      for (int i = 0; i < 50; ++i) {
        wait_vertical_retrace();
        if (!jumped && status().position == c.jump_at) {
          player_set_position(c.jump_to);
          jumped = true;
        }
      }
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_status, *c.report ? 255 : -1);
    EXPECT_EQ(err, *c.report ? std::string(loop) + c.report : "");
  }
}

std::string fatal_message_of(const std::string& path, int& status) {
  ::testing::internal::CaptureStderr();
  status = exit_status_of([&] {
    headless = true;
    player_options = PlayerOptions{};
    start_sound();
    load_music(path.c_str());
  });
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(HeadlessPlayer, MissingModuleEndsThroughTheFatalReport) {
  const std::string path = (song::temp_dir("missing") / "vastsong.xm").string();
  int status = 0;
  const std::string message = fatal_message_of(path, status);
  EXPECT_EQ(status, 255);
  EXPECT_NE(message.find("vastsong.xm"), std::string::npos) << message;
  EXPECT_NE(message.find("No such file"), std::string::npos) << message;
}

TEST_F(HeadlessPlayer, InvalidModuleIsRejectedWithAClearMessage) {
  const std::string path = (song::temp_dir("invalid") / "vastsong.xm").string();
  std::ofstream(path) << "this is not a module";
  int status = 0;
  const std::string message = fatal_message_of(path, status);
  EXPECT_EQ(status, 255);
  EXPECT_NE(message.find("not a valid XM module"), std::string::npos) << message;
}

// Without a sound device the same timeline runs on the system clock, on the timer's thread.
TEST_F(HeadlessPlayer, SilentRealTimeClockRaisesRowsInOrder) {
  xm::Module m = song::module(1, 8, 1, 250);   // rows of 10 ms
  for (int r = 0; r < 8; ++r) song::put_w(m, 0, r, 0, r);
  static std::mutex mutex;
  static std::vector<int> commands;
  static std::atomic<bool> other_thread{true};
  static std::thread::id flow_thread;
  flow_thread = std::this_thread::get_id();
  commands.clear();
  catch_program_exit();
  headless = false;
  player_options = PlayerOptions{};
  player_options.no_sound = true;
  ::testing::internal::CaptureStderr();
  player_startup();
  player_init();
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warning.find("playing silently"), std::string::npos) << warning;
  ASSERT_EQ(player_load(song::save(m, "silent").c_str()), 0);
  player_play();
  player_set_sync_handler([](int command, int, int) {
    std::lock_guard<std::mutex> lock(mutex);
    commands.push_back(command);
    if (std::this_thread::get_id() == flow_thread) other_thread = false;
  });
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (commands.size() >= 12) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  player_stop();
  player_free();
  player_close();
  headless = true;
  ASSERT_GE(commands.size(), 12u);
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i], int(i % 8)) << i;
  EXPECT_TRUE(other_thread);
}

}  // namespace
