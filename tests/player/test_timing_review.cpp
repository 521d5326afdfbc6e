// Row timing on the virtual clock for songs unlike the built-in one: speed and tempo changes,
// breaks and jumps, pattern delays and loops, short and long patterns, many channels, restart
// positions, and position jumps asked for by the program. Each case lists the rows libxmp plays
// (with their tick counts and tempo); the test derives their start samples and checks that every
// W is raised in the clock advance that reaches its row, and that the status follows.
#include <gtest/gtest.h>

#include <functional>

#include "scenes/stage.h"
#include "demo/music.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "song.h"

namespace {

using song::Session;

constexpr int RATE = 44100;

struct Raised {
  int command, position, row;
  int64_t t;
  bool operator==(const Raised&) const = default;
};
std::vector<Raised> raised;
void record(int command, int position, int row) { raised.push_back({command, position, row, vclock_now()}); }

std::ostream& operator<<(std::ostream& o, const Raised& r) {
  return o << "W" << r.command << " at (" << r.position << ", " << r.row << ") t=" << r.t;
}

// One row as played: where it stands, how many ticks it lasts and at which tempo.
struct PlayedRow {
  int position, row, ticks, bpm;
};

struct Case {
  const char* name;
  std::function<xm::Module()> build;
  std::vector<PlayedRow> rows;   // the rows played from the start, in order
  std::function<void(std::vector<uint8_t>&)> patch = nullptr;   // edits the written file
};

std::string save_patched(const Case& c, const xm::Module& m) {
  if (!c.patch) return song::save(m, "review");
  std::vector<uint8_t> bytes = xm::write_module(m);
  c.patch(bytes);
  const std::string path = (song::temp_dir("review") / "song.xm").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  return path;
}

void put_fx(xm::Module& m, int pattern, int row, int channel, uint8_t effect, uint8_t param) {
  xm::Cell& c = m.patterns[size_t(pattern)].at(row, channel);
  c.effect = effect;
  c.param = param;
}

// Every row carries a W in its last channel whose number names the row.
xm::Module numbered(int patterns, int rows, int speed, int bpm = 125, int channels = 2) {
  xm::Module m = song::module(patterns, rows, speed, bpm, channels);
  for (int p = 0; p < patterns; ++p)
    for (int r = 0; r < rows; ++r) song::put_w(m, p, r, channels - 1, (16 * p + r) & 255);
  return m;
}

std::vector<uint8_t> w_of(const xm::Module& m, int position, int row) {
  std::vector<uint8_t> out;
  const xm::Pattern& p = m.patterns[m.orders[size_t(position)]];
  for (int c = 0; c < p.channels; ++c)
    if (p.at(row, c).effect == xm::EFFECT_W) out.push_back(p.at(row, c).param);
  return out;
}

// Start samples of the listed rows: ticks of rate*2.5/bpm samples, truncated, as libxmp mixes.
std::vector<int64_t> start_samples(const std::vector<PlayedRow>& rows) {
  std::vector<int64_t> starts;
  int64_t at = 0;
  for (const PlayedRow& r : rows) {
    starts.push_back(at);
    at += r.ticks * song::tick_frames(RATE, r.bpm);
  }
  starts.push_back(at);   // where the listed rows end
  return starts;
}

// The flow's calls: mostly retrace waits, with runs of status reads in between (each one quantum).
bool call_is_status(int i) { return (i * 7) % 5 < 2; }

std::vector<Case> cases() {
  std::vector<Case> list;
  // Fxx below 0x20 sets the speed, from 0x20 the tempo; both take effect on their own row,
  // which also holds a W (row 2: in the channel of a note).
  list.push_back({"speed and tempo changes", [] {
                    xm::Module m = numbered(1, 4, 2);
                    put_fx(m, 0, 1, 0, 0x0f, 0x05);
                    song::put_note(m, 0, 2, 1);
                    put_fx(m, 0, 2, 0, 0x0f, 0x40);
                    return m;
                  },
                  {{0, 0, 2, 125}, {0, 1, 5, 125}, {0, 2, 5, 64}, {0, 3, 5, 64}, {0, 0, 5, 64}, {0, 1, 5, 64},
                   {0, 2, 5, 64}}});
  // B02 on row 0 of position 0 skips position 1; D01 on the last position's last row wraps to
  // row 1 of the restart position.
  list.push_back({"position jump and pattern break", [] {
                    xm::Module m = numbered(3, 2, 3);
                    put_fx(m, 0, 0, 0, 0x0b, 0x02);
                    put_fx(m, 2, 1, 0, 0x0d, 0x01);
                    return m;
                  },
                  {{0, 0, 3, 125}, {2, 0, 3, 125}, {2, 1, 3, 125}, {0, 1, 3, 125}, {1, 0, 3, 125}, {1, 1, 3, 125},
                   {2, 0, 3, 125}, {2, 1, 3, 125}, {0, 1, 3, 125}}});
  // EE2 makes row 1 last three times its ticks: one row, raised once.
  list.push_back({"pattern delay", [] {
                    xm::Module m = numbered(1, 3, 4);
                    put_fx(m, 0, 1, 0, 0x0e, 0xe2);
                    return m;
                  },
                  {{0, 0, 4, 125}, {0, 1, 12, 125}, {0, 2, 4, 125}, {0, 0, 4, 125}, {0, 1, 12, 125}}});
  // E60 / E62: rows 0 and 1 play three times, each time raising their W again.
  list.push_back({"pattern loop", [] {
                    xm::Module m = numbered(1, 3, 2);
                    put_fx(m, 0, 0, 0, 0x0e, 0x60);
                    put_fx(m, 0, 1, 0, 0x0e, 0x62);
                    return m;
                  },
                  {{0, 0, 2, 125}, {0, 1, 2, 125}, {0, 0, 2, 125}, {0, 1, 2, 125}, {0, 0, 2, 125}, {0, 1, 2, 125},
                   {0, 2, 2, 125}, {0, 0, 2, 125}}});
  // Patterns of 1 and 256 rows.
  {
    Case c{"1-row and 256-row patterns", [] {
             xm::Module m = song::module(2, 1, 1, 250, 2);
             m.patterns[1] = xm::Pattern(256, 2);
             m.orders = {0, 1, 0};
             song::put_w(m, 0, 0, 1, 200);
             for (int r = 0; r < 256; ++r) song::put_w(m, 1, r, 0, r);
             return m;
           },
           {{0, 0, 1, 250}}};
    for (int r = 0; r < 256; ++r) c.rows.push_back({1, r, 1, 250});
    c.rows.push_back({2, 0, 1, 250});
    c.rows.push_back({0, 0, 1, 250});
    list.push_back(c);
    // A pattern header that gives 0 rows is read as 256 rows, by the player as by the library.
    Case zero = c;
    zero.name = "pattern header of 0 rows";
    zero.patch = [](std::vector<uint8_t>& bytes) {
      const size_t first = 60 + 276;   // pattern 0's header; pattern 1's follows its data
      const size_t rows_at = first + 9 + size_t(bytes[first + 7] | bytes[first + 8] << 8) + 5;
      ASSERT_EQ(bytes[rows_at] | bytes[rows_at + 1] << 8, 256);
      bytes[rows_at] = bytes[rows_at + 1] = 0;
    };
    list.push_back(zero);
  }
  // 32 channels, W in three of them and a note beside one: raised in channel order.
  list.push_back({"32 channels", [] {
                    xm::Module m = song::module(1, 2, 3, 125, 32);
                    song::put_w(m, 0, 0, 31, 1);
                    song::put_w(m, 0, 0, 0, 250);
                    song::put_w(m, 0, 0, 7, 0);
                    song::put_note(m, 0, 0, 7);
                    song::put_w(m, 0, 1, 16, 5);
                    return m;
                  },
                  {{0, 0, 3, 125}, {0, 1, 3, 125}, {0, 0, 3, 125}, {0, 1, 3, 125}}});
  // The order list loops at restart position 2 of 4; one position loops onto itself.
  list.push_back({"restart position", [] {
                    xm::Module m = numbered(4, 1, 3);
                    m.restart = 2;
                    return m;
                  },
                  {{0, 0, 3, 125}, {1, 0, 3, 125}, {2, 0, 3, 125}, {3, 0, 3, 125}, {2, 0, 3, 125}, {3, 0, 3, 125},
                   {2, 0, 3, 125}}});
  list.push_back({"order list of one position", [] { return numbered(1, 2, 3, 97); },
                  {{0, 0, 3, 97}, {0, 1, 3, 97}, {0, 0, 3, 97}, {0, 1, 3, 97}, {0, 0, 3, 97}}});
  // Tempi whose ticks are not a whole number of samples (1431.8 and 1336.4 at 44100 Hz).
  list.push_back({"fractional tick lengths", [] {
                    xm::Module m = numbered(1, 3, 3, 77);
                    put_fx(m, 0, 1, 0, 0x0f, 0x52);
                    return m;
                  },
                  {{0, 0, 3, 77}, {0, 1, 3, 82}, {0, 2, 3, 82}, {0, 0, 3, 82}, {0, 1, 3, 82}}});
  return list;
}

class TimingReview : public ::testing::Test {
 protected:
  void SetUp() override { raised.clear(); }
};

TEST_F(TimingReview, RowsRaiseInTheAdvanceThatReachesThemAndTheStatusFollows) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    raised.clear();
    const xm::Module m = c.build();
    const std::vector<int64_t> starts = start_samples(c.rows);
    Session session(save_patched(c, m), RATE);
    player_set_sync_handler(record);
    std::vector<int64_t> ends;   // t after every call
    for (int i = 0; !quanta_reached_sample(vclock_now(), starts.back(), RATE); ++i) {
      if (call_is_status(i)) {
        int position = -1, row = -1;
        ASSERT_EQ(player_status(position, row), 0);
        ends.push_back(vclock_now());
        if (quanta_reached_sample(vclock_now(), starts.back(), RATE)) break;   // past the listed rows
        size_t latest = 0;
        while (latest + 1 < c.rows.size() && quanta_reached_sample(vclock_now(), starts[latest + 1], RATE)) ++latest;
        ASSERT_EQ(position, c.rows[latest].position) << "t=" << vclock_now();
        ASSERT_EQ(row, c.rows[latest].row) << "t=" << vclock_now();
      } else {
        wait_vertical_retrace();
        ends.push_back(vclock_now());
      }
    }
    // Each listed row's commands, in channel order, at the end of the first call that reached it.
    std::vector<Raised> expected;
    for (size_t k = 0; k < c.rows.size(); ++k) {
      size_t call = 0;
      while (!quanta_reached_sample(ends[call], starts[k], RATE)) ++call;
      for (uint8_t command : w_of(m, c.rows[k].position, c.rows[k].row))
        expected.push_back({command, c.rows[k].position, c.rows[k].row, ends[call]});
    }
    // Rows after the listed ones may have been raised by the last call; compare the listed part.
    ASSERT_GE(raised.size(), expected.size());
    raised.resize(expected.size());
    EXPECT_EQ(raised, expected);
  }
}

std::string palette_line(const uint8_t* palette) {
  char text[16];
  std::snprintf(text, sizeof text, "L %08x", crc32_of(palette, PALETTE_BYTES));
  return text;
}

// The trace of advances that reach several rows: their C and L lines in time order, then the
// T (or S) line of the call that advanced.
TEST_F(TimingReview, RowsOfOneAdvanceComeInTimeOrderBeforeItsLine) {
  xm::Module m = song::module(1, 4, 1, 255);   // rows of 432 samples
  song::put_w(m, 0, 0, 0, 1);
  song::put_w(m, 0, 1, 0, 20);
  song::put_w(m, 0, 2, 1, 2);
  song::put_w(m, 0, 2, 0, 21);
  song::put_w(m, 0, 3, 0, 22);
  const std::string path = song::save(m, "trace_order");
  const std::string trace = (std::filesystem::path(path).parent_path() / "trace.txt").string();
  static uint8_t main_palette[PALETTE_BYTES], reversed_palette[PALETTE_BYTES];
  for (int i = 0; i < PALETTE_BYTES; ++i) {
    main_palette[i] = uint8_t(i % 64);
    reversed_palette[i] = uint8_t(63 - i % 64);
  }
  uint8_t* const saved_main = stage.palette_main;
  uint8_t* const saved_reversed = stage.palette_reversed;
  stage.palette_main = main_palette;
  stage.palette_reversed = reversed_palette;
  ASSERT_TRUE(trace_open(trace.c_str()));
  {
    Session session(path, RATE);
    player_set_sync_handler([](int command, int, int) { sync_callback(command); });
    update_music_status();     // t = 1, sample 9.8: row 0
    wait_vertical_retrace();   // t = 64, sample 629.2: row 1 (432)
    wait_vertical_retrace();   // t = 128, sample 1258.4: row 2 (864)
    wait_vertical_retrace();   // t = 192, sample 1887.6: row 3 (1296), then row 0 again (1728)
  }
  trace_close();
  stage.palette_main = saved_main;
  stage.palette_reversed = saved_reversed;
  const std::string main_line = palette_line(main_palette), reversed_line = palette_line(reversed_palette);
  const std::vector<std::string> expected{"C 1",  main_line, "S 0 0", "C 20", "T 1",     "C 21",   "C 2",
                                          reversed_line, "T 2", "C 22",  "C 1",  main_line, "T 3"};
  std::vector<std::string> lines;
  std::stringstream in(song::read_file(trace));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
}

// set_music_position: the row playing completes (a delayed row with all its repeats), then
// row 0 of the position asked for starts; also when that is the position playing now.
TEST_F(TimingReview, PositionJumpAfterTheRowPlayingIncludingItsDelayAndToItself) {
  struct JumpCase {
    const char* name;
    int delay;               // EEx on the row where the jump is asked for
    int at_position, at_row, to;
  };
  for (const JumpCase jc : {JumpCase{"to another position", 0, 1, 2, 3}, JumpCase{"to the current one", 0, 2, 2, 2},
                            JumpCase{"to position 0 from 0", 0, 0, 2, 0},
                            JumpCase{"during a pattern delay", 3, 1, 1, 3},
                            JumpCase{"to itself during a delay", 2, 2, 1, 2}}) {
    SCOPED_TRACE(jc.name);
    raised.clear();
    const int speed = 2;
    xm::Module m = numbered(4, 4, speed);
    if (jc.delay) put_fx(m, jc.at_position, jc.at_row, 0, 0x0e, uint8_t(0xe0 | jc.delay));
    Session session(song::save(m, "jump_review"), RATE);
    player_set_sync_handler(record);
    int position = -1, row = -1;
    // Ask during the row's second tick (inside its delay when it has one).
    const int64_t row_start = (jc.at_position * 4 + jc.at_row) * speed * 882;
    while (!quanta_reached_sample(vclock_now(), row_start + 882, RATE)) ASSERT_EQ(player_status(position, row), 0);
    ASSERT_EQ(position, jc.at_position);
    ASSERT_EQ(row, jc.at_row);
    set_music_position(jc.to);
    const int64_t landing = row_start + int64_t(speed) * (1 + jc.delay) * 882;
    raised.clear();
    for (;;) {
      ASSERT_EQ(player_status(position, row), 0);
      if (quanta_reached_sample(vclock_now(), landing + speed * 882, RATE)) break;
      const bool landed = quanta_reached_sample(vclock_now(), landing, RATE);
      ASSERT_EQ(position, landed ? jc.to : jc.at_position) << "t=" << vclock_now();
      ASSERT_EQ(row, landed ? 0 : jc.at_row) << "t=" << vclock_now();
    }
    EXPECT_EQ(position, jc.to);
    EXPECT_EQ(row, 1);
    const std::vector<Raised> expected{{16 * jc.to, jc.to, 0, 0}, {16 * jc.to + 1, jc.to, 1, 0}};
    ASSERT_EQ(raised.size(), 2u);
    for (Raised& r : raised) r.t = 0;
    EXPECT_EQ(raised, expected);
  }
}

// The WAV of a song with tempo changes, jumps and delays holds exactly the samples before the
// end of the run, and two runs write the same bytes.
TEST_F(TimingReview, WavHoldsTheSamplesBeforeTheEndAndRepeats) {
  xm::Module m = numbered(3, 4, 3, 131);
  song::put_note(m, 0, 0, 0);
  put_fx(m, 0, 1, 0, 0x0f, 0x4d);
  put_fx(m, 1, 2, 0, 0x0e, 0xe1);
  put_fx(m, 2, 3, 0, 0x0b, 0x01);
  song::put_note(m, 2, 0, 1, 61);
  const auto run = [&](const std::string& name) {
    const std::string path = song::save(m, name);
    const std::string wav = (std::filesystem::path(path).parent_path() / "out.wav").string();
    {
      Session session(path, RATE, wav);
      for (int i = 0; i < 173; ++i) {
        wait_vertical_retrace();
        int position, row;
        player_status(position, row);
        if (i == 90) set_music_position(0);
      }
    }
    return song::read_file(wav);
  };
  const std::string a = run("wav_a"), b = run("wav_b");
  const int64_t t = 173 * 64 + 1;   // the last call is a status read
  const int64_t frames = (t * DOTS_PER_FRAME * RATE + 64 * DOT_CLOCK_HZ - 1) / (64 * DOT_CLOCK_HZ);
  EXPECT_EQ(a.size(), size_t(44 + 4 * frames));
  EXPECT_TRUE(a == b);
}

}  // namespace
