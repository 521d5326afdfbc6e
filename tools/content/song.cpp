// The built-in song "vastsong.xm": 21 patterns of 64 rows, one per order position, written to
// the scenes' timeline, with the sync commands in two channels of their own.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/samples.h"

namespace {

enum Channel { KICK, SNARE, HAT, CRASH, BASS, PAD1, PAD2, PAD3, LEAD, BELL, SYNC, SYNC2, CHANNELS };
enum Instrument { I_KICK = 1, I_SNARE, I_HAT, I_OPEN_HAT, I_CRASH, I_BASS, I_PAD, I_LEAD, I_BELL };

constexpr int ROWS = 64;
constexpr int MAIN = 1, REVERSED = 2;   // the commands that upload each palette

// "A-4", "C#5": the XM note number (C-0 is 1).
uint8_t note(const std::string& name) {
  static const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  for (int i = 0; i < 12; ++i)
    if (name.compare(0, 2, names[i]) == 0) return uint8_t((name[2] - '0') * 12 + i + 1);
  throw std::logic_error("bad note name " + name);
}

struct Chord {
  const char* bass;
  const char* pad[3];
  const char* arp[3];
};

const Chord AM{"A-2", {"A-3", "C-4", "E-4"}, {"A-4", "C-5", "E-5"}};
const Chord F{"F-2", {"A-3", "C-4", "F-4"}, {"F-4", "A-4", "C-5"}};
const Chord C{"C-3", {"G-3", "C-4", "E-4"}, {"C-5", "E-5", "G-5"}};
const Chord G{"G-2", {"G-3", "B-3", "D-4"}, {"G-4", "B-4", "D-5"}};
const Chord EM{"E-2", {"G-3", "B-3", "E-4"}, {"E-4", "G-4", "B-4"}};

using Progression = std::vector<const Chord*>;   // one chord a bar, four bars
const Progression PROG_A{&AM, &F, &C, &G};
const Progression PROG_B{&F, &G, &EM, &AM};
const Progression PROG_END{&AM, &F, &G, &AM};

struct Note {
  int row;
  const char* name;
  int length;
};
using Melody = std::vector<Note>;

const Melody MELODY_A{{0, "E-5", 4},  {4, "D-5", 2},  {6, "C-5", 2},  {8, "D-5", 4},  {12, "E-5", 4},
                      {16, "A-5", 6}, {22, "G-5", 2}, {24, "F-5", 4}, {28, "E-5", 2}, {30, "F-5", 2},
                      {32, "G-5", 4}, {36, "E-5", 4}, {40, "C-5", 4}, {44, "E-5", 4},
                      {48, "D-5", 6}, {54, "B-4", 2}, {56, "G-4", 4}, {60, "B-4", 2}, {62, "D-5", 2}};
const Melody MELODY_A2{{0, "C-5", 4},  {4, "A-4", 2},  {6, "C-5", 2},  {8, "F-5", 4},  {12, "E-5", 4},
                       {16, "D-5", 6}, {22, "B-4", 2}, {24, "D-5", 4}, {28, "G-5", 4},
                       {32, "E-5", 4}, {36, "G-5", 2}, {38, "B-5", 2}, {40, "G-5", 4}, {44, "E-5", 4},
                       {48, "A-5", 8}, {56, "E-5", 4}, {60, "C-5", 4}};
const Melody MELODY_B{{0, "A-5", 2},  {2, "G-5", 2},  {4, "E-5", 2},  {6, "A-5", 4},  {10, "B-5", 2}, {12, "C-6", 4},
                      {16, "C-6", 4}, {20, "A-5", 2}, {22, "F-5", 2}, {24, "A-5", 4}, {28, "C-6", 2}, {30, "D-6", 2},
                      {32, "E-6", 4}, {36, "D-6", 2}, {38, "C-6", 2}, {40, "G-5", 4}, {44, "E-5", 4},
                      {48, "D-6", 4}, {52, "B-5", 2}, {54, "G-5", 2}, {56, "D-6", 2}, {58, "B-5", 2},
                      {60, "G-5", 2}, {62, "B-5", 2}};
const Melody MELODY_B2{{0, "A-5", 4},  {4, "C-6", 2},  {6, "A-5", 2},  {8, "F-5", 4},  {12, "C-6", 4},
                       {16, "B-5", 4}, {20, "D-6", 2}, {22, "B-5", 2}, {24, "G-5", 4}, {28, "D-6", 4},
                       {32, "E-6", 6}, {38, "D-6", 2}, {40, "B-5", 4}, {44, "G-5", 4},
                       {48, "A-5", 6}, {54, "B-5", 2}, {56, "C-6", 4}, {60, "E-6", 4}};
// The last pattern: the tune closes on the final hit at row 42.
const Melody MELODY_END{{0, "E-5", 4},  {4, "D-5", 2},  {6, "C-5", 2},  {8, "D-5", 4},  {12, "E-5", 4},
                        {16, "F-5", 4}, {20, "A-5", 4}, {24, "C-6", 8},
                        {32, "B-5", 4}, {36, "D-6", 4}, {42, "E-6", 20}};

struct Range {
  int from = 0, to = 0;   // rows [from, to)
  bool has(int row) const { return row >= from && row < to; }
};
constexpr Range ALL{0, ROWS};
constexpr Range NONE{0, 0};

// What plays in one pattern, and where.
struct Section {
  const Progression* chords = &PROG_A;
  Range pad = ALL, bass = NONE, kick = NONE, snare = NONE, hats = NONE, open_hats = NONE, bells = NONE;
  Range roll = NONE;              // a snare roll leading into the next pattern
  const Melody* melody = nullptr;
  std::vector<int> crashes;
  int palette = MAIN;             // the palette the scene shows; flashes return to it
  std::vector<int> flashes;       // rows with a flash of the other palette
  bool kick_sync = false;         // command 3 on every kick
  bool title_phrases = false;     // commands 4 and 5: the title card on bars 1 and 3
  bool short_flags = false;       // commands 6 and 7: short flashes of the final picture
};

void set(xm::Pattern& p, int row, int channel, uint8_t n, uint8_t instrument, int volume) {
  xm::Cell& c = p.at(row, channel);
  c.note = n;
  c.instrument = instrument;
  c.volume = uint8_t(0x10 + (volume > 64 ? 64 : volume));
}

void key_off(xm::Pattern& p, int row, int channel) {
  if (row < ROWS && p.at(row, channel).note == 0) p.at(row, channel).note = xm::KEY_OFF;
}

void sync(xm::Pattern& p, int row, uint8_t command) {
  for (int channel : {SYNC, SYNC2}) {
    xm::Cell& c = p.at(row, channel);
    if (c.effect == xm::EFFECT_W && c.param != 0) continue;
    c.effect = xm::EFFECT_W;
    c.param = command;
    return;
  }
  throw std::logic_error("more than two sync commands on one row");
}

xm::Pattern build(const Section& s) {
  xm::Pattern p(ROWS, CHANNELS);
  // Every row carries a sync command, so that a key press is noticed within a row.
  for (int row = 0; row < ROWS; ++row) p.at(row, SYNC).effect = xm::EFFECT_W;

  for (int row = 0; row < ROWS; ++row) {
    const int bar = row / 16, beat_row = row % 16;
    const Chord& chord = *(*s.chords)[size_t(bar)];
    if (s.pad.has(row) && beat_row == 0)
      for (int v = 0; v < 3; ++v) set(p, row, PAD1 + v, note(chord.pad[v]), I_PAD, 26);
    if (s.bass.has(row) && row % 2 == 0) {
      static const int offsets[8] = {0, 0, 12, 0, 0, 12, 0, 7};
      const int step = beat_row / 2;
      set(p, row, BASS, uint8_t(note(chord.bass) + offsets[step]), I_BASS, step % 4 == 0 ? 46 : 38);
      key_off(p, row + 1, BASS);
    }
    if (s.kick.has(row) && row % 4 == 0) {
      set(p, row, KICK, note("C-4"), I_KICK, 64);
      if (s.kick_sync) sync(p, row, 3);
    }
    if (s.snare.has(row) && row % 8 == 4) set(p, row, SNARE, note("C-4"), I_SNARE, 50);
    if (s.roll.has(row)) {
      const int t = row - s.roll.from, span = s.roll.to - s.roll.from;
      if (row % 2 == 0 || row >= s.roll.to - 4) set(p, row, SNARE, note("C-4"), I_SNARE, 20 + 36 * t / span);
    }
    if (s.open_hats.has(row) && row % 4 == 2) set(p, row, HAT, note("C-4"), I_OPEN_HAT, 30);
    else if (s.hats.has(row) && row % 2 == 0) set(p, row, HAT, note("C-4"), I_HAT, row % 4 == 2 ? 30 : 20);
    if (s.bells.has(row) && row % 2 == 0) {
      static const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
      const int k = order[(row / 2) % 8];
      const uint8_t n = k == 3 ? uint8_t(note(chord.arp[0]) + 12) : note(chord.arp[k]);
      set(p, row, BELL, n, I_BELL, row % 4 == 0 ? 28 : 20);
    }
  }
  if (s.melody)
    for (const Note& n : *s.melody) {
      set(p, n.row, LEAD, note(n.name), I_LEAD, 40);
      key_off(p, n.row + n.length, LEAD);
    }
  for (int row : s.crashes) set(p, row, CRASH, note("C-4"), I_CRASH, 40);

  const uint8_t other = s.palette == MAIN ? REVERSED : MAIN;
  for (int row : s.flashes) {
    sync(p, row, other);
    sync(p, row + 1, uint8_t(s.palette));
  }
  if (s.title_phrases)
    for (int bar = 0; bar < 4; ++bar) sync(p, bar * 16, bar % 2 == 0 ? 4 : 5);
  if (s.short_flags)
    for (int bar = 0; bar < 4; ++bar) {
      sync(p, bar * 16 + 12, 6);
      sync(p, bar * 16 + 14, 7);
    }
  return p;
}

std::vector<Section> arrangement() {
  std::vector<Section> song(21);
  const Range second_half{32, ROWS};
  // 0: the title. Pad alone; bells join as the title burns in at row 32.
  song[0].pad = {0, 62};
  song[0].bells = {32, 62};
  song[0].flashes = {32};
  // 1-2: the first object rises (reversed palette). Bass and hats, then the kick; a roll into
  // the fade to white at row 62.
  song[1].palette = REVERSED;
  song[1].bass = ALL;
  song[1].hats = {16, ROWS};
  song[1].kick = {48, ROWS};
  song[2].palette = REVERSED;
  song[2].bass = {0, 62};
  song[2].kick = {0, 48};
  song[2].hats = {0, 48};
  song[2].roll = {48, 62};
  song[2].pad = {0, 62};
  // 3-4: the groove with the tune.
  for (int i : {3, 4}) {
    song[size_t(i)].palette = REVERSED;
    song[size_t(i)].bass = song[size_t(i)].kick = song[size_t(i)].snare = song[size_t(i)].hats = ALL;
    song[size_t(i)].crashes = {0};
    song[size_t(i)].flashes = {0};
  }
  song[3].melody = &MELODY_A;
  song[4].chords = &PROG_B;
  song[4].melody = &MELODY_A2;
  song[4].open_hats = second_half;
  song[4].roll = {56, ROWS};
  // 5-8: the second object, thrown forward on every kick.
  for (int i = 5; i <= 8; ++i) {
    Section& s = song[size_t(i)];
    s.palette = REVERSED;
    s.bass = s.kick = s.snare = s.hats = ALL;
    s.kick_sync = true;
  }
  song[5].bells = second_half;
  song[5].melody = nullptr;
  song[5].crashes = {0, 32};
  song[5].flashes = {32};
  song[6].chords = &PROG_B;
  song[6].melody = &MELODY_A2;
  song[6].open_hats = ALL;
  song[6].flashes = {0, 32};
  song[6].crashes = {0};
  song[7].melody = &MELODY_B;
  song[7].title_phrases = true;
  song[7].crashes = {0};
  song[8].chords = &PROG_B;
  song[8].melody = &MELODY_B2;
  song[8].bells = ALL;
  song[8].open_hats = ALL;
  song[8].title_phrases = true;
  song[8].roll = {56, ROWS};
  // 9: the zoom. A breakdown; the beat comes back at row 32 with the picture.
  song[9].chords = &PROG_B;
  song[9].bells = ALL;
  song[9].bass = second_half;
  song[9].kick = second_half;
  song[9].hats = second_half;
  song[9].flashes = {32};
  song[9].crashes = {32};
  // 10: the credits, one more at each quarter.
  song[10].bass = song[10].kick = song[10].snare = song[10].hats = ALL;
  song[10].crashes = {0, 16, 32, 48};
  song[10].flashes = {16, 32, 48};
  song[10].melody = &MELODY_A;
  // 11-12: the third object (reversed, then the main palette with the greetings).
  song[11].palette = REVERSED;
  song[11].chords = &PROG_B;
  song[11].bass = song[11].kick = song[11].snare = song[11].hats = ALL;
  song[11].bells = second_half;
  song[11].melody = &MELODY_A2;
  song[11].crashes = {0};
  song[11].flashes = {0, 32};
  song[12].bass = song[12].kick = song[12].snare = song[12].hats = song[12].open_hats = ALL;
  song[12].melody = &MELODY_B;
  song[12].crashes = {0};
  // 13-14: short glimpses of the final picture on the second snare of every bar.
  for (int i : {13, 14}) {
    Section& s = song[size_t(i)];
    s.bass = s.kick = s.snare = s.hats = ALL;
    s.bells = ALL;
    s.short_flags = true;
    s.crashes = {0};
  }
  song[13].melody = &MELODY_A;
  song[14].chords = &PROG_B;
  song[14].melody = &MELODY_B2;
  song[14].roll = {56, ROWS};
  // 15-19: the last object, everything at once.
  for (int i = 15; i <= 19; ++i) {
    Section& s = song[size_t(i)];
    s.chords = i % 2 == 1 ? &PROG_A : &PROG_B;
    s.bass = s.kick = s.snare = s.hats = s.open_hats = s.bells = ALL;
    s.melody = i % 2 == 1 ? &MELODY_B : &MELODY_B2;
    s.crashes = {0, 32};
    s.flashes = {0, 32};
  }
  song[15].bells = NONE;
  song[19].roll = {56, ROWS};
  // 20: the end. The beat runs to the final hit at row 42, which rings until row 62.
  Section& end = song[20];
  end.chords = &PROG_END;
  end.pad = {0, 42};
  end.bass = end.kick = end.snare = end.hats = {0, 40};
  end.roll = {36, 42};
  end.melody = &MELODY_END;
  end.crashes = {0, 42};
  end.flashes = {42};
  return song;
}

}  // namespace

xm::Module make_song() {
  xm::Module m;
  m.name = "vastsong";
  m.channels = CHANNELS;
  m.speed = 6;
  m.bpm = 125;
  m.restart = 0;
  m.instruments = {make_kick(), make_snare(), make_hat(false), make_hat(true), make_crash(),
                   make_bass(), make_pad(), make_lead(), make_bell()};
  m.instruments[I_HAT - 1].sample.panning = 160;
  m.instruments[I_OPEN_HAT - 1].sample.panning = 160;
  m.instruments[I_BELL - 1].sample.panning = 100;
  m.instruments[I_LEAD - 1].sample.panning = 140;
  const std::vector<Section> sections = arrangement();
  for (size_t i = 0; i < sections.size(); ++i) {
    m.patterns.push_back(build(sections[i]));
    m.orders.push_back(uint8_t(i));
  }
  // The final hit: the whole chord, held to the end of the song.
  xm::Pattern& last = m.patterns.back();
  const char* final_chord[3] = {"A-3", "C-4", "E-4"};
  for (int v = 0; v < 3; ++v) set(last, 42, PAD1 + v, note(final_chord[v]), I_PAD, 34);
  set(last, 42, BASS, note("A-2"), I_BASS, 50);
  set(last, 42, KICK, note("C-4"), I_KICK, 64);
  for (int channel : {PAD1, PAD2, PAD3, BASS, LEAD}) key_off(last, 62, channel);
  return m;
}
