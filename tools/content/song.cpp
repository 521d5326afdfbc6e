// The built-in song "vastsong.xm": 21 patterns of 64 rows, one per order position, written to
// the scenes' timeline, with the sync commands in two channels of their own.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/samples.h"

namespace {

enum Channel { KICK, SNARE, HAT, CRASH, BASS, PAD1, PAD2, PAD3, LEAD, BELL, ECHO, SYNC, SYNC2, CHANNELS };
enum Instrument { I_KICK = 1, I_SNARE, I_HAT, I_OPEN_HAT, I_CRASH, I_BASS, I_PAD, I_LEAD, I_BELL };

constexpr int ROWS = 64;
constexpr size_t POSITIONS = 21;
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
                        {32, "B-5", 4}, {36, "D-6", 4}, {42, "E-6", 14}};

struct Range {
  int from = 0, to = 0;   // rows [from, to)
  bool has(int row) const { return row >= from && row < to; }
};
constexpr Range ALL{0, ROWS};
constexpr Range NONE{0, 0};

enum class Bells { NONE, BROKEN, CHORDS };   // broken chords every other row, or arpeggiated stabs

// What plays in one pattern, and where.
struct Section {
  const Progression* chords = &PROG_A;
  Range pad = ALL, bass = NONE, kick = NONE, snare = NONE, hats = NONE, open_hats = NONE, bells = NONE;
  Bells bell_style = Bells::BROKEN;
  Range roll = NONE;              // a snare roll leading into the next pattern
  bool fill = false;              // a tom fill over the last half bar, leading into the next pattern
  bool ghosts = false;            // quiet snare notes between the backbeats
  bool double_hats = false;       // hats on every row instead of every other
  bool extra_kicks = false;       // a syncopated kick before the third beat of every bar
  const Melody* melody = nullptr;
  int transpose = 0;              // semitones added to the melody
  std::vector<int> crashes;
  int palette = MAIN;             // the palette the scene shows; flashes return to it
  std::vector<int> flashes;       // rows with a flash of the other palette
  bool kick_sync = false;         // command 3 on every kick
  bool title_phrases = false;     // commands 4 and 5: the title card on bars 1 and 3
  bool short_flags = false;       // commands 6 and 7: short flashes of the final picture
};

// The whole song as one long pattern, cut into 64-row patterns at the end, so that notes and
// their releases may cross from one pattern into the next.
struct Score {
  xm::Pattern rows{int(POSITIONS) * ROWS, CHANNELS};
  int base = 0;   // the first row of the pattern being written
  xm::Cell& at(int row, int channel) { return rows.at(base + row, channel); }
  bool inside(int row) const { return base + row < rows.rows; }
};

void set(Score& p, int row, int channel, uint8_t n, uint8_t instrument, int volume) {
  xm::Cell& c = p.at(row, channel);
  c.note = n;
  c.instrument = instrument;
  c.volume = xm::volume_set(volume);
}

void key_off(Score& p, int row, int channel) {
  if (p.inside(row) && p.at(row, channel).note == 0) p.at(row, channel).note = xm::KEY_OFF;
}

void effect(Score& p, int row, int channel, uint8_t type, uint8_t param) {
  xm::Cell& c = p.at(row, channel);
  c.effect = type;
  c.param = param;
}

void sync(Score& p, int row, uint8_t command) {
  for (int channel : {SYNC, SYNC2}) {
    xm::Cell& c = p.at(row, channel);
    if (c.effect == xm::EFFECT_W && c.param != 0) continue;
    c.effect = xm::EFFECT_W;
    c.param = command;
    return;
  }
  throw std::logic_error("more than two sync commands on one row");
}

// The arpeggio parameter that plays the chord's third and fifth above its root.
uint8_t chord_arpeggio(const Chord& chord) {
  const int root = note(chord.arp[0]);
  return uint8_t((note(chord.arp[1]) - root) << 4 | (note(chord.arp[2]) - root));
}

// The tune: accents on the bar and the beat, portamento into stepwise notes that follow on
// without a break in the second half of a bar, vibrato that fades with the volume on long notes.
void melody(Score& p, const Melody& tune, int transpose) {
  int previous = 0, previous_end = -1;
  for (const Note& n : tune) {
    const int pitch = note(n.name) + transpose;
    const int accent = n.row % 16 == 0 ? 46 : n.row % 4 == 0 ? 40 : 34;
    set(p, n.row, LEAD, uint8_t(pitch), I_LEAD, accent);
    const int step = pitch > previous ? pitch - previous : previous - pitch;
    if (previous_end == n.row && step > 0 && step <= 4 && n.row % 16 >= 8) effect(p, n.row, LEAD, xm::EFFECT_PORTAMENTO, 0x30);
    if (n.length >= 4)
      for (int r = 2; r < n.length && p.inside(n.row + r); ++r) {
        const bool tail = r >= n.length - (n.length >= 8 ? 4 : 1);
        if (tail) effect(p, n.row + r, LEAD, xm::EFFECT_VIBRATO_SLIDE, n.length >= 8 ? 0x02 : 0x01);
        else effect(p, n.row + r, LEAD, xm::EFFECT_VIBRATO, r == 2 ? 0x54 : 0x00);
      }
    key_off(p, n.row + n.length, LEAD);
    previous = pitch;
    previous_end = n.row + n.length;
  }
}

// A fill over the last eight rows: the snare pitched down the scale like toms, getting louder.
void fill(Score& p) {
  static const int rows[] = {56, 58, 59, 60, 61, 62, 63};
  static const char* pitches[] = {"A-4", "G-4", "G-4", "E-4", "E-4", "C-4", "A-3"};
  for (int i = 0; i < 7; ++i) set(p, rows[i], SNARE, note(pitches[i]), I_SNARE, 40 + 3 * i);
}

void build(Score& p, const Section& s) {
  // Every row carries a sync command, so that a key press is noticed within a row.
  for (int row = 0; row < ROWS; ++row) p.at(row, SYNC).effect = xm::EFFECT_W;

  for (int row = 0; row < ROWS; ++row) {
    const int bar = row / 16, beat_row = row % 16;
    const Chord& chord = *(*s.chords)[size_t(bar)];
    if (s.pad.has(row) && beat_row == 0) {
      static const uint8_t pans[3] = {0x28, 0x80, 0xd8};   // the chord spread across the stereo field
      for (int v = 0; v < 3; ++v) {
        set(p, row, PAD1 + v, note(chord.pad[v]), I_PAD, 26);
        effect(p, row, PAD1 + v, xm::EFFECT_PANNING, pans[v]);
      }
    }
    if (s.bass.has(row) && row % 2 == 0) {
      static const int offsets[8] = {0, 0, 12, 0, 0, 12, 0, 7};
      const int step = beat_row / 2;
      set(p, row, BASS, uint8_t(note(chord.bass) + offsets[step]), I_BASS, step % 4 == 0 ? 38 : 31);
      key_off(p, row + 1, BASS);
    }
    const bool kick = s.kick.has(row) && (row % 4 == 0 || (s.extra_kicks && beat_row == 10));
    if (kick) {
      set(p, row, KICK, note("C-4"), I_KICK, beat_row == 0 ? 64 : beat_row == 10 ? 44 : 56);
      if (s.kick_sync) sync(p, row, 3);
    }
    if (s.snare.has(row) && row % 8 == 4) set(p, row, SNARE, note("C-4"), I_SNARE, beat_row == 12 ? 64 : 60);
    else if (s.snare.has(row) && s.ghosts && (beat_row == 7 || beat_row == 14)) set(p, row, SNARE, note("C-4"), I_SNARE, 20);
    if (s.roll.has(row)) {
      const int t = row - s.roll.from, span = s.roll.to - s.roll.from;
      if (row % 2 == 0 || row >= s.roll.to - 4) set(p, row, SNARE, note("C-4"), I_SNARE, 28 + 36 * t / span);
    }
    if (s.open_hats.has(row) && row % 4 == 2) set(p, row, HAT, note("C-4"), I_OPEN_HAT, 50);
    else if (s.hats.has(row) && (row % 2 == 0 || s.double_hats))
      set(p, row, HAT, note("C-4"), I_HAT, row % 4 == 2 ? 64 : row % 2 == 0 ? 46 : 32);
    if (s.bells.has(row) && s.bell_style == Bells::BROKEN && row % 2 == 0) {
      static const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
      const int k = order[(row / 2) % 8];
      const uint8_t n = k == 3 ? uint8_t(note(chord.arp[0]) + 12) : note(chord.arp[k]);
      set(p, row, BELL, n, I_BELL, row % 4 == 0 ? 30 : 22);
    }
    if (s.bells.has(row) && s.bell_style == Bells::CHORDS && row % 8 < 6) {
      if (row % 8 == 0) set(p, row, BELL, note(chord.arp[0]), I_BELL, row % 16 == 0 ? 34 : 26);
      effect(p, row, BELL, xm::EFFECT_ARPEGGIO, chord_arpeggio(chord));
    }
  }
  if (s.bells.to > s.bells.from) key_off(p, s.bells.to, BELL);
  if (s.fill) fill(p);
  if (s.melody) melody(p, *s.melody, s.transpose);
  for (int row : s.crashes) set(p, row, CRASH, note("C-4"), I_CRASH, 44);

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
}

// The echo: the tune again three rows later, quieter, at the other side.
void echo(xm::Pattern& all, int last_row) {
  constexpr int DELAY = 3;
  for (int row = 0; row + DELAY <= last_row; ++row) {
    const xm::Cell& lead = all.at(row, LEAD);
    xm::Cell& e = all.at(row + DELAY, ECHO);
    if (lead.note == xm::KEY_OFF) e.note = xm::KEY_OFF;
    else if (lead.note) {
      e.note = lead.note;
      e.instrument = I_LEAD;
      e.volume = xm::volume_set((lead.volume - 0x10) * 9 / 20);
      e.effect = xm::EFFECT_PANNING;
      e.param = 0x20;
    } else if (lead.effect == xm::EFFECT_VIBRATO || lead.effect == xm::EFFECT_VIBRATO_SLIDE) {
      e.effect = lead.effect;
      e.param = lead.param;
    }
  }
  if (all.at(last_row, ECHO).note == 0) all.at(last_row, ECHO).note = xm::KEY_OFF;
}

std::vector<Section> arrangement() {
  std::vector<Section> song(POSITIONS);
  const Range first_half{0, 32}, second_half{32, ROWS};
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
  song[3].fill = true;
  song[4].chords = &PROG_B;
  song[4].melody = &MELODY_A2;
  song[4].open_hats = second_half;
  song[4].ghosts = true;
  song[4].roll = {56, ROWS};
  // 5-8: the second object, thrown forward on every kick.
  for (int i = 5; i <= 8; ++i) {
    Section& s = song[size_t(i)];
    s.palette = REVERSED;
    s.bass = s.kick = s.snare = s.hats = ALL;
    s.kick_sync = true;
  }
  song[5].bells = second_half;
  song[5].bell_style = Bells::CHORDS;
  song[5].crashes = {0, 32};
  song[5].flashes = {32};
  song[5].fill = true;
  song[6].chords = &PROG_B;
  song[6].melody = &MELODY_A2;
  song[6].open_hats = ALL;
  song[6].flashes = {0, 32};
  song[6].crashes = {0};
  song[6].ghosts = true;
  song[6].fill = true;
  song[7].melody = &MELODY_B;
  song[7].title_phrases = true;
  song[7].crashes = {0};
  song[7].double_hats = true;
  song[7].fill = true;
  song[8].chords = &PROG_B;
  song[8].melody = &MELODY_B2;
  song[8].bells = ALL;
  song[8].open_hats = ALL;
  song[8].title_phrases = true;
  song[8].ghosts = true;
  song[8].roll = {56, ROWS};
  // 9: the zoom. A breakdown of pad and bell chords; the beat comes back at row 32 with the picture.
  song[9].chords = &PROG_B;
  song[9].bells = ALL;
  song[9].bell_style = Bells::CHORDS;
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
  song[10].transpose = 12;
  song[10].fill = true;
  // 11-12: the third object (reversed, then the main palette with the greetings).
  song[11].palette = REVERSED;
  song[11].chords = &PROG_B;
  song[11].bass = song[11].kick = song[11].snare = song[11].hats = ALL;
  song[11].bells = second_half;
  song[11].melody = &MELODY_A2;
  song[11].crashes = {0};
  song[11].flashes = {0, 32};
  song[11].ghosts = true;
  song[11].fill = true;
  song[12].bass = song[12].kick = song[12].snare = song[12].hats = song[12].open_hats = ALL;
  song[12].melody = &MELODY_B;
  song[12].crashes = {0};
  song[12].extra_kicks = true;
  song[12].fill = true;
  // 13-14: short glimpses of the final picture on the second snare of every bar.
  for (int i : {13, 14}) {
    Section& s = song[size_t(i)];
    s.bass = s.kick = s.snare = s.hats = ALL;
    s.bells = ALL;
    s.short_flags = true;
    s.crashes = {0};
  }
  song[13].melody = &MELODY_A;
  song[13].bell_style = Bells::CHORDS;
  song[13].double_hats = true;
  song[13].fill = true;
  song[14].chords = &PROG_B;
  song[14].melody = &MELODY_B2;
  song[14].roll = {56, ROWS};
  // 15-19: the last object, everything at once, and a different turn in each pattern: busier
  // drums, a half without the kick, the tune an octave up.
  for (int i = 15; i <= 19; ++i) {
    Section& s = song[size_t(i)];
    s.chords = i % 2 == 1 ? &PROG_A : &PROG_B;
    s.bass = s.kick = s.snare = s.hats = s.open_hats = s.bells = ALL;
    s.melody = i % 2 == 1 ? &MELODY_B : &MELODY_B2;
    s.crashes = {0, 32};
    s.flashes = {0, 32};
  }
  song[15].bells = NONE;
  song[15].open_hats = second_half;
  song[15].fill = true;
  song[16].double_hats = true;
  song[16].ghosts = true;
  song[16].bell_style = Bells::CHORDS;
  song[16].fill = true;
  song[17].melody = &MELODY_A;
  song[17].transpose = 12;
  song[17].kick = first_half;
  song[17].snare = first_half;
  song[17].open_hats = first_half;
  song[17].bell_style = Bells::CHORDS;
  song[17].roll = {48, ROWS};
  song[18].extra_kicks = true;
  song[18].ghosts = true;
  song[18].double_hats = true;
  song[18].fill = true;
  song[19].extra_kicks = true;
  song[19].bell_style = Bells::CHORDS;
  song[19].roll = {56, ROWS};
  // 20: the end. The beat runs to the final hit at row 42, which dies away before the picture
  // goes at row 62.
  Section& end = song[20];
  end.chords = &PROG_END;
  end.pad = {0, 42};
  end.bass = end.kick = end.snare = end.hats = {0, 40};
  end.roll = {36, 42};
  end.melody = &MELODY_END;
  end.crashes = {0};
  end.flashes = {42};
  return song;
}

// The final hit: the whole chord, a crash and the last note of the tune, faded out with
// volume slides so that the song is silent before the program ends at row 62.
void final_hit(Score& p) {
  const char* final_chord[3] = {"A-3", "C-4", "E-4"};
  for (int v = 0; v < 3; ++v) set(p, 42, PAD1 + v, note(final_chord[v]), I_PAD, 34);
  set(p, 42, BASS, note("A-2"), I_BASS, 48);
  set(p, 42, KICK, note("C-4"), I_KICK, 64);
  set(p, 42, CRASH, note("C-4"), I_CRASH, 48);
  for (int row = 44; row < ROWS; ++row)
    for (int channel : {PAD1, PAD2, PAD3, BASS, CRASH, LEAD, ECHO})
      if (p.at(row, channel).note == 0) p.at(row, channel).volume = xm::volume_slide_down(1);
  for (int channel : {PAD1, PAD2, PAD3, BASS, LEAD, ECHO}) key_off(p, 56, channel);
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
  // Hats to the right, the crash and the bells to the left, the lead a little right of centre;
  // the pads and the echo set their own places.
  m.instruments[I_HAT - 1].sample.panning = 200;
  m.instruments[I_OPEN_HAT - 1].sample.panning = 200;
  m.instruments[I_CRASH - 1].sample.panning = 80;
  m.instruments[I_BELL - 1].sample.panning = 56;
  m.instruments[I_LEAD - 1].sample.panning = 164;
  const std::vector<Section> sections = arrangement();
  Score score;
  for (size_t i = 0; i < sections.size(); ++i) {
    score.base = int(i) * ROWS;
    build(score, sections[i]);
  }
  score.base = (int(POSITIONS) - 1) * ROWS;
  final_hit(score);
  echo(score.rows, score.base + 44);
  for (size_t i = 0; i < sections.size(); ++i) {
    xm::Pattern p(ROWS, CHANNELS);
    for (int row = 0; row < ROWS; ++row)
      for (int channel = 0; channel < CHANNELS; ++channel) p.at(row, channel) = score.rows.at(int(i) * ROWS + row, channel);
    m.patterns.push_back(p);
    m.orders.push_back(uint8_t(i));
  }
  return m;
}
