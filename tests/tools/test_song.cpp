#include <gtest/gtest.h>
#include <xmp.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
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
  // The tracker idiom: arpeggio, slides up and down, portamento, vibrato (plain and with a
  // volume slide), tremolo, panning and its slides, volume slides, the retriggered roll.
  for (int effect : {0x0, 0x1, 0x2, 0x3, 0x4, 0x6, 0x7, 0x8, 0xA, 0x19, 0x1B})
    EXPECT_TRUE(used.count(effect)) << "effect " << effect << " unused";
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

namespace {

const measure::Stereo& mix() {
  static const measure::Stereo m = measure::render(song());
  return m;
}

bool is_music(int channel) { return channel != SYNC && channel != SYNC2; }

// Krumhansl and Kessler's key profiles, from the tonic up.
constexpr std::array<double, 12> MAJOR{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> MINOR{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

// The key a pattern is in, by the best match of the rows its pitched notes sound to a key
// profile. A major key is given as its relative minor (0..11 = the minor tonic), so that the
// two readings of one key signature count once.
int key_of(const xm::Pattern& p) {
  std::array<double, 12> weight{};
  for (int c : {BASS, PAD1, PAD2, PAD3, LEAD, BELL}) {
    int sounding = -1;
    for (int row = 0; row < 64; ++row) {
      const uint8_t n = p.at(row, c).note;
      if (n == xm::KEY_OFF) sounding = -1;
      else if (n) sounding = (n - 1) % 12;
      if (sounding >= 0) weight[size_t(sounding)] += 1.0;
    }
  }
  auto score = [&](const std::array<double, 12>& profile, int tonic) {
    double mw = 0, mp = 0;
    for (int i = 0; i < 12; ++i) mw += weight[size_t(i)] / 12, mp += profile[size_t(i)] / 12;
    double num = 0, dw = 0, dp = 0;
    for (int i = 0; i < 12; ++i) {
      const double w = weight[size_t((tonic + i) % 12)] - mw, q = profile[size_t(i)] - mp;
      num += w * q, dw += w * w, dp += q * q;
    }
    return num / std::sqrt(dw * dp + 1e-12);
  };
  double best = -2.0;
  int key = 0;
  for (int tonic = 0; tonic < 12; ++tonic) {
    if (score(MINOR, tonic) > best) best = score(MINOR, tonic), key = tonic;
    if (score(MAJOR, tonic) > best) best = score(MAJOR, tonic), key = (tonic + 9) % 12;
  }
  return key;
}

// A pattern's line in one channel as intervals and rhythm: the same tune in another key reads
// the same.
std::vector<int> contour(const xm::Pattern& p, int channel) {
  std::vector<int> out;
  int previous = 0;
  for (int row = 0; row < 64; ++row) {
    const uint8_t n = p.at(row, channel).note;
    if (n == 0 || n == xm::KEY_OFF) continue;
    out.push_back(row);
    out.push_back(previous ? n - previous : 0);
    previous = n;
  }
  return out;
}

TEST(Song, DevelopsItsMaterial) {
  // Tunes, harmony and keys: distinct lead lines (transposed ones count once), distinct
  // four-bar progressions of the pads' chords, and at least two keys.
  std::set<std::vector<int>> phrases, progressions;
  std::set<int> keys;
  for (int position = 0; position < 21; ++position) {
    const xm::Pattern& p = at_position(position);
    const std::vector<int> tune = contour(p, LEAD);
    if (tune.size() >= 8) phrases.insert(tune);
    std::vector<int> chords;
    int lowest = 0;
    for (int bar = 0; bar < 4; ++bar) {
      const uint8_t n = p.at(bar * 16, PAD1).note;
      if (n == 0 || n == xm::KEY_OFF) break;
      if (!lowest) lowest = n;
      for (int c : {PAD1, PAD2, PAD3}) chords.push_back((p.at(bar * 16, c).note - lowest + 120) % 12);
    }
    if (chords.size() == 12) progressions.insert(chords);
    if (position >= 3) keys.insert(key_of(p));
  }
  std::printf("%zu lead phrases, %zu progressions, %zu keys\n", phrases.size(), progressions.size(), keys.size());
  EXPECT_GE(phrases.size(), 7u);
  EXPECT_GE(progressions.size(), 3u);
  EXPECT_GE(keys.size(), 2u);

  // The second half is not the first one recombined: in each of positions 11-19 at least 30 %
  // of the notes and effects were never heard in that row and channel before.
  std::set<std::tuple<int, int, int, int, int, int, int>> heard;
  for (int position = 0; position < 21; ++position) {
    const xm::Pattern& p = at_position(position);
    int cells = 0, fresh = 0;
    for (int row = 0; row < 64; ++row)
      for (int c = 0; c < p.channels; ++c) {
        const xm::Cell& cell = p.at(row, c);
        if (!is_music(c) || (!cell.note && !cell.volume && !cell.effect && !cell.param)) continue;
        const auto key = std::make_tuple(row, c, int(cell.note), int(cell.instrument), int(cell.volume), int(cell.effect),
                                         int(cell.param));
        ++cells;
        fresh += heard.count(key) == 0;
      }
    for (int row = 0; row < 64; ++row)
      for (int c = 0; c < p.channels; ++c) {
        const xm::Cell& cell = p.at(row, c);
        heard.insert(std::make_tuple(row, c, int(cell.note), int(cell.instrument), int(cell.volume), int(cell.effect),
                                     int(cell.param)));
      }
    const double share = cells ? double(fresh) / cells : 0.0;
    std::printf("position %2d: %3.0f %% new\n", position, 100.0 * share);
    if (position >= 11 && position <= 19) {
      EXPECT_GE(share, 0.30) << "position " << position;
    }
  }
}

TEST(Song, LoudnessBuildsToTheFinaleWithoutOvershooting) {
  const double integrated = measure::loudness(mix()), range = measure::loudness_range(mix());
  const double middle = measure::loudness(measure::positions(mix(), 3, 8));
  const double finale = measure::loudness(measure::positions(mix(), 15, 19));
  const double peak = measure::true_peak_dbtp(mix());
  std::printf("%.2f LUFS, range %.1f LU, 3-8 %.2f LUFS, 15-19 %.2f LUFS, true peak %.2f dBTP\n", integrated, range,
              middle, finale, peak);
  EXPECT_NEAR(integrated, -16.0, 1.5);
  EXPECT_GE(range, 6.0) << "the song stays at one level";
  EXPECT_GE(finale - middle, 1.5) << "the finale does not build";
  EXPECT_LE(peak, -1.0);
}

TEST(Song, DrumsAndMixFillTheSpectrumAndTheStereoField) {
  auto solo = [](int channel) { return measure::render(song(), {channel}); };
  const measure::Stereo kick = solo(KICK), snare = solo(SNARE);
  const double snare_over_kick = measure::loudness(snare) - measure::loudness(kick);
  const double kick_attack = measure::rms_dbfs(measure::band(kick, 600.0, 2500.0));
  const double snare_crack = measure::rms_dbfs(measure::band(snare, 1000.0, 5000.0)) - measure::rms_dbfs(snare);
  const double presence = measure::rms_dbfs(measure::band(mix(), 2500.0, 8000.0));
  const double wide = measure::correlation(mix());
  const double lows = measure::correlation(measure::filtered(mix(), {measure::low_pass(150.0), measure::low_pass(150.0)}));
  std::printf("snare - kick %.1f LU, kick 0.6-2.5 kHz %.1f dB, snare 1-5 kHz %.1f dB of its whole, "
              "mix 2.5-8 kHz %.1f dB, L/R correlation %.3f (lows %.3f)\n",
              snare_over_kick, kick_attack, snare_crack, presence, wide, lows);
  EXPECT_GE(snare_over_kick, -1.0);
  EXPECT_GE(kick_attack, -50.0) << "the kick has no attack";
  EXPECT_GE(snare_crack, -8.0) << "the snare has no crack";
  EXPECT_GE(presence, -30.0) << "a hole in the presence range";
  EXPECT_GE(wide, 0.6);
  EXPECT_LE(wide, 0.75);
  EXPECT_GE(lows, 0.95) << "the low end is not mono";
}

TEST(Song, EndsOnATonicChordThatRingsOut) {
  // The last notes start together and are the tonic triad of the last key with the tune on
  // the tonic; they sound for seconds and die away just before the program ends at row 62.
  const xm::Pattern& last = at_position(20);
  int hit = -1;
  for (int row = 0; row < 62; ++row)
    for (int c = 0; c < last.channels; ++c)
      if (is_music(c) && last.at(row, c).note && last.at(row, c).note != xm::KEY_OFF) hit = row;
  ASSERT_GE(hit, 0);
  const int tonic = key_of(at_position(19));
  const uint8_t lead = last.at(hit, LEAD).note;
  ASSERT_TRUE(lead && lead != xm::KEY_OFF) << "the tune does not take part in the last chord";
  EXPECT_EQ((lead - 1) % 12, tonic) << "the tune ends off the tonic";
  for (int c : {BASS, PAD1, PAD2, PAD3}) {
    const uint8_t n = last.at(hit, c).note;
    const int interval = (n - 1 - tonic + 120) % 12;
    EXPECT_TRUE(interval == 0 || interval == 3 || interval == 7) << "channel " << c << " is off the tonic chord";
  }
  const double hit_seconds = (20 * 64 + hit) * double(measure::ROW_SAMPLES) / measure::RATE;
  const double audible = double(measure::end_above(mix(), -60.0)) / measure::RATE;
  const double silence = double(mix().left.size() - measure::end_of_sound(mix())) / measure::RATE;
  std::printf("last hit at %.2f s rings for %.2f s, then %.2f s of silence\n", hit_seconds, audible - hit_seconds,
              silence);
  EXPECT_GE(audible - hit_seconds, 2.5) << "the last chord is cut short";
  EXPECT_LE(silence, 0.3) << "the song falls silent long before the end";
}

TEST(Song, GivesThePicturesABeatInEveryPosition) {
  // Sync commands other than the bare W move the pictures: every position has some, and the
  // screen never waits more than about 8 s for the next.
  int last_event = 0, longest = 0;
  for (int position = 0; position < 21; ++position) {
    int events = 0;
    for (int row = 0; row < 64; ++row) {
      const int at = position * 64 + row;
      for (int command : commands(at_position(position), row))
        if (command != 0) {
          ++events;
          longest = std::max(longest, at - last_event);
          last_event = at;
        }
    }
    EXPECT_GT(events, 0) << "no sync event in position " << position;
  }
  longest = std::max(longest, 20 * 64 + 62 - last_event);
  std::printf("longest wait for a sync event: %.2f s\n", longest * 0.12);
  EXPECT_LE(longest * 0.12, 8.0);
}

}  // namespace
