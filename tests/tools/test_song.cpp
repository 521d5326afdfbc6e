#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "content/content.h"
#include "song_measure.h"

namespace {

const xm::Module& song() {
  static const xm::Module m = make_song();
  return m;
}

// The commands of one row, in channel order.
std::vector<int> commands(const xm::Pattern& p, int row) {
  std::vector<int> out;
  for (int c = 0; c < p.channels; ++c)
    if (p.at(row, c).effect == xm::EFFECT_W) out.push_back(p.at(row, c).param);
  return out;
}

const xm::Pattern& at_position(int position) { return song().patterns[song().orders[size_t(position)]]; }

TEST(Song, FollowsTheTimeline) {
  const xm::Module& m = song();
  ASSERT_GE(m.orders.size(), 21u);
  EXPECT_GE(m.channels, 8);
  EXPECT_EQ(m.speed, 6);
  EXPECT_EQ(m.bpm, 125);
  for (int position = 0; position < 21; ++position) {
    const xm::Pattern& p = at_position(position);
    ASSERT_EQ(p.rows, 64) << position;
    for (int row = 0; row < 64; ++row) {
      const std::vector<int> c = commands(p, row);
      ASSERT_FALSE(c.empty()) << "no sync command at " << position << ":" << row << ", Esc would wait";
      ASSERT_LE(c.size(), 2u);
      for (int command : c) ASSERT_LE(command, 7);
    }
  }
  // Command 3 on every kick of positions 5 to 8, and only there.
  const int kick_channel = 0;
  for (int position = 0; position < 21; ++position)
    for (int row = 0; row < 64; ++row) {
      const std::vector<int> c = commands(at_position(position), row);
      const bool three = std::count(c.begin(), c.end(), 3) > 0;
      const bool kick = at_position(position).at(row, kick_channel).note != 0;
      EXPECT_EQ(three, position >= 5 && position <= 8 && kick) << position << ":" << row;
    }
  auto positions_of = [&](int command) {
    std::set<int> out;
    for (int position = 0; position < 21; ++position)
      for (int row = 0; row < 64; ++row) {
        const std::vector<int> c = commands(at_position(position), row);
        if (std::count(c.begin(), c.end(), command)) out.insert(position);
      }
    return out;
  };
  EXPECT_EQ(positions_of(4), (std::set<int>{7, 8}));
  EXPECT_EQ(positions_of(5), (std::set<int>{7, 8}));
  EXPECT_EQ(positions_of(6), (std::set<int>{13, 14}));
  EXPECT_EQ(positions_of(7), (std::set<int>{13, 14}));
}

TEST(Song, PaletteFlashesReturnToTheScenesPalette) {
  // The palette each scene shows: reversed from the first object to the zoom, and for the
  // third object's first scene; the main one elsewhere.
  auto base = [](int position) { return (position >= 1 && position <= 8) || position == 11 ? 2 : 1; };
  for (int position = 0; position < 21; ++position) {
    int palette = base(position), flashed_rows = 0;
    for (int row = 0; row < 64; ++row) {
      for (int command : commands(at_position(position), row))
        if (command == 1 || command == 2) palette = command;
      flashed_rows = palette == base(position) ? 0 : flashed_rows + 1;
      ASSERT_LE(flashed_rows, 1) << "a flash longer than a row at " << position << ":" << row;
      // The fades to white at the ends of positions 0 and 2 must not be undone.
      if ((position == 0 || position == 2) && row >= 56) {
        for (int command : commands(at_position(position), row))
          EXPECT_TRUE(command != 1 && command != 2) << position << ":" << row;
      }
    }
    EXPECT_EQ(palette, base(position)) << position;
  }
}

TEST(Song, PlaysForAboutThreeMinutesWithoutClipping) {
  // Played as the program plays it: with the sync commands taken out of the pattern data.
  xm::Module m = song();
  for (xm::Pattern& p : m.patterns)
    for (xm::Cell& c : p.cells)
      if (c.effect == xm::EFFECT_W) c.effect = c.param = 0;
  std::vector<uint8_t> bytes = xm::write_module(m);
  xmp_context context = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())), 0);
  ASSERT_EQ(xmp_start_player(context, 44100, 0), 0);
  long frames = 0;
  int peak = 0, last_position = 0, last_row = 0;
  xmp_frame_info info;
  while (xmp_play_frame(context) == 0) {
    xmp_get_frame_info(context, &info);
    if (info.loop_count > 0) break;
    last_position = info.pos;
    last_row = info.row;
    const int16_t* samples = static_cast<const int16_t*>(info.buffer);
    for (int i = 0; i < info.buffer_size / 2; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    frames += info.buffer_size / 4;
  }
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
  const double seconds = double(frames) / 44100.0;
  EXPECT_GE(seconds, 150.0);
  EXPECT_LE(seconds, 210.0);
  EXPECT_EQ(last_position, 20);
  EXPECT_EQ(last_row, 63);
  const double dbfs = 20.0 * std::log10(peak / 32768.0);
  EXPECT_LT(dbfs, -1.0);
  EXPECT_GT(dbfs, -12.0) << "the song is much too quiet";
}

// Channels of the built-in song, by part.
enum { KICK, SNARE, HAT, CRASH, BASS, PAD1, PAD2, PAD3, LEAD, BELL, ECHO, SYNC, SYNC2 };

TEST(Song, KeepsTheTimelineFreeOfJumpsAndItsSyncChannelsFreeOfEffects) {
  // Every row plays once and in order at one speed: no position jump (B), pattern break (D),
  // pattern loop or delay (E6x, EEx), speed or tempo change (F), and only W in the sync channels.
  std::set<int> used;
  for (const xm::Pattern& p : song().patterns)
    for (int row = 0; row < p.rows; ++row)
      for (int c = 0; c < p.channels; ++c) {
        const xm::Cell& cell = p.at(row, c);
        if (c == SYNC || c == SYNC2) {
          ASSERT_EQ(cell.note, 0) << row << ":" << c;
          ASSERT_TRUE(cell.effect == xm::EFFECT_W || (cell.effect == 0 && cell.param == 0)) << row << ":" << c;
          continue;
        }
        ASSERT_NE(cell.effect, xm::EFFECT_W) << row << ":" << c;
        ASSERT_TRUE(cell.effect != 0xB && cell.effect != 0xD && cell.effect != 0xF) << row << ":" << c;
        ASSERT_FALSE(cell.effect == 0xE && ((cell.param >> 4) == 6 || (cell.param >> 4) == 0xE)) << row << ":" << c;
        if (cell.effect != 0 || cell.param != 0) used.insert(cell.effect);
        if (cell.volume >= 0x60 && cell.volume < 0x80) used.insert(0xA);   // a volume-column slide
      }
  // The tracker idiom: arpeggio, portamento, vibrato (plain and with a volume slide), panning.
  for (int effect : {0x0, 0x3, 0x4, 0x6, 0x8, 0xA}) EXPECT_TRUE(used.count(effect)) << "effect " << effect << " unused";
}

TEST(Song, EndsEveryTuneNoteWhereItIsMeant) {
  // A note of the lead or the bells that is still held when a pattern starts must be followed,
  // within that pattern, by a new note or a note-off: nothing drones through a whole pattern.
  for (int channel : {LEAD, BELL}) {
    bool held = false;
    for (int position = 0; position < 21; ++position) {
      const xm::Pattern& p = at_position(position);
      const bool held_at_start = held;
      bool event = false;
      for (int row = 0; row < 64; ++row) {
        const uint8_t n = p.at(row, channel).note;
        if (n == 0) continue;
        event = true;
        held = n != xm::KEY_OFF;
      }
      EXPECT_FALSE(held_at_start && !event) << "channel " << channel << " drones through position " << position;
    }
    EXPECT_FALSE(held) << "channel " << channel << " still holds a note at the end";
  }
}

TEST(Song, InstrumentSamplesCarryNoOffset) {
  for (const xm::Instrument& ins : song().instruments) {
    const std::vector<int16_t>& data = ins.sample.data;
    ASSERT_FALSE(data.empty()) << ins.name;
    double sum = 0.0;
    for (int16_t v : data) sum += v;
    EXPECT_LT(std::fabs(sum / double(data.size())), 0.001 * 32767.0) << ins.name;
  }
}

TEST(Song, MixIsStereoBalancedAndDiesAwayBeforeTheEnd) {
  const measure::Stereo mix = measure::render(song());
  ASSERT_GT(mix.left.size(), size_t(150 * measure::RATE));
  const double correlation = measure::correlation(mix), tail = measure::tail_rms_dbfs(mix, 1.0);
  std::printf("mix: %.2f LUFS, L/R correlation %.3f, final second %.1f dBFS\n", measure::loudness(mix), correlation, tail);
  EXPECT_LT(correlation, 0.85) << "nearly mono";
  EXPECT_LT(tail, -40.0) << "the song is cut off instead of ending";

  // Each drum within 6 LU of the bass, measured on solo renders.
  auto part = [&](std::vector<int> channels) { return measure::loudness(measure::render(song(), channels)); };
  const double bass = part({BASS});
  const struct {
    const char* name;
    std::vector<int> channels;
  } drums[] = {{"kick", {KICK}}, {"snare", {SNARE}}, {"hats", {HAT}}};
  for (const auto& d : drums) {
    const double level = part(d.channels);
    std::printf("%s: %.2f LUFS, bass %.2f LUFS\n", d.name, level, bass);
    EXPECT_LT(std::fabs(level - bass), 6.0) << d.name;
  }
}

}  // namespace
