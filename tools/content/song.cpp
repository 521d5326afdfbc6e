// The built-in song "vastsong.xm": 21 patterns of 64 rows, one per order position, written to
// the scenes' timeline, with the sync commands in two channels of their own.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/samples.h"

namespace {

enum Channel { KICK, SNARE, HAT, CRASH, BASS, PAD1, PAD2, PAD3, LEAD, BELL, ECHO, SYNC, SYNC2, CHANNELS };
enum Instrument { I_KICK = 1, I_SNARE, I_HAT, I_OPEN_HAT, I_CRASH, I_BASS, I_PAD, I_LEAD, I_BELL, I_COUNTER };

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
const Chord DM{"D-2", {"A-3", "D-4", "F-4"}, {"D-5", "F-5", "A-5"}};
const Chord E{"E-2", {"G#3", "B-3", "E-4"}, {"E-4", "G#4", "B-4"}};

using Progression = std::vector<const Chord*>;   // one chord a bar, four bars
const Progression PROG_A{&AM, &F, &C, &G};
const Progression PROG_B{&F, &G, &EM, &AM};
const Progression PROG_C{&DM, &G, &C, &E};       // the B section: to the major dominant
const Progression PROG_PEDAL{&AM, &F, &DM, &E};  // over a held E in the bass
const Progression PROG_END{&F, &G, &AM, &AM};    // the last chord lands on the third bar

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
// The B section's question and answer, both on the way to the dominant.
const Melody MELODY_C{{0, "A-5", 6},  {6, "F-5", 2},  {8, "D-5", 4},  {12, "E-5", 2}, {14, "F-5", 2},
                      {16, "G-5", 6}, {22, "F-5", 2}, {24, "D-5", 4}, {28, "B-4", 4},
                      {32, "C-5", 4}, {36, "E-5", 4}, {40, "G-5", 6}, {46, "C-6", 2},
                      {48, "B-5", 8}, {56, "G#5", 4}, {60, "E-5", 4}};
const Melody MELODY_C2{{0, "D-6", 4},  {4, "C-6", 2},  {6, "A-5", 2},  {8, "F-5", 6},  {14, "A-5", 2},
                       {16, "B-5", 4}, {20, "D-6", 4}, {24, "G-5", 8},
                       {32, "E-5", 2}, {34, "G-5", 2}, {36, "C-6", 4}, {40, "E-6", 4}, {44, "D-6", 2}, {46, "C-6", 2},
                       {48, "B-5", 4}, {52, "G#5", 4}, {56, "B-5", 4}, {60, "E-6", 4}};
// Over the pedal: long notes that lean on the bass.
const Melody MELODY_D{{0, "E-5", 8},  {8, "A-5", 4},  {12, "C-6", 4}, {16, "C-6", 8}, {24, "A-5", 4}, {28, "F-5", 4},
                      {32, "F-5", 8}, {40, "D-5", 4}, {44, "A-5", 4}, {48, "G#5", 12}, {60, "B-5", 4}};
// The last pattern: the tune climbs to the tonic of the last chord at row 32 (see final_hit).
const Melody MELODY_END{{0, "A-5", 4},  {4, "G-5", 2},  {6, "F-5", 2},  {8, "C-5", 4},  {12, "F-5", 4},
                        {16, "G-5", 4}, {20, "B-5", 4}, {24, "D-6", 4}, {28, "B-5", 2}, {30, "G#5", 2}};

// The countermelodies: slower lines under the tune, on the progressions they belong to.
const Melody COUNTER_A{{0, "C-5", 8},  {8, "B-4", 4},  {12, "A-4", 4},  {16, "A-4", 8},  {24, "C-5", 4}, {28, "D-5", 4},
                       {32, "E-5", 8}, {40, "D-5", 4}, {44, "C-5", 4}, {48, "B-4", 8}, {56, "D-5", 4}, {60, "B-4", 4}};
const Melody COUNTER_B{{0, "A-4", 6},  {6, "C-5", 2},  {8, "F-5", 8},  {16, "D-5", 6}, {22, "B-4", 2}, {24, "G-4", 8},
                       {32, "B-4", 6}, {38, "E-5", 2}, {40, "G-5", 8}, {48, "E-5", 8}, {56, "C-5", 4}, {60, "A-4", 4}};
const Melody COUNTER_C{{0, "F-4", 4},  {4, "A-4", 4},  {8, "D-5", 8},  {16, "D-5", 4}, {20, "B-4", 4}, {24, "G-4", 8},
                       {32, "E-4", 4}, {36, "G-4", 4}, {40, "C-5", 8}, {48, "B-4", 8}, {56, "G#4", 8}};

struct Range {
  int from = 0, to = 0;   // rows [from, to)
  bool has(int row) const { return row >= from && row < to; }
};
constexpr Range ALL{0, ROWS};
constexpr Range NONE{0, 0};

enum class Bells { NONE, BROKEN, CHORDS };   // broken chords every other row, or arpeggiated stabs
// The bass line: eighths with octave leaps, a syncopated figure with the fifth and the seventh
// (the B section), or a held pedal note with octave pulses.
enum class Bass { EIGHTHS, SYNCOPATED, PEDAL };

// What plays in one pattern, and where.
struct Section {
  const Progression* chords = &PROG_A;
  int key = 0;                    // semitones added to every pitched part
  Range pad = ALL, bass = NONE, kick = NONE, snare = NONE, hats = NONE, open_hats = NONE, bells = NONE;
  Bells bell_style = Bells::BROKEN;
  Bass bass_style = Bass::EIGHTHS;
  int pad_volume = 26;
  bool open_voicing = false;      // the pads' chord spread over two octaves
  uint8_t tremolo = 0;            // the pads pulse with this tremolo (speed, depth), 0 for none
  Range swell = NONE;             // the pads swell by volume slides over these rows
  int sweep = 0;                  // the middle pad drifts left then right (1) or right then left (-1)
  Range roll = NONE;              // a retriggered snare roll leading into the next pattern
  bool fill = false;              // a tom fill over the last half bar, leading into the next pattern
  bool ghosts = false;            // quiet snare notes between the backbeats
  bool double_hats = false;       // hats on every row instead of every other
  int hat_swell = 0;              // the hats grow louder through every span of this many rows
  bool extra_kicks = false;       // a syncopated kick before the third beat of every bar
  int drum_boost = 0;             // volume added to the drums
  const Melody* melody = nullptr;
  int transpose = 0;              // semitones added to the melody (on top of the key)
  int lead_boost = 0;             // volume added to the tune
  const Melody* counter = nullptr;   // a countermelody in the bell channel
  int counter_transpose = 0;
  bool harmony = false;           // the echo channel follows the tune a third or sixth below
  bool echo = true;               // otherwise the echo channel repeats the tune three rows later
  std::vector<int> crashes;
  int palette = MAIN;             // the palette the scene shows; flashes return to it
  std::vector<int> flashes;       // rows with a flash of the other palette
  bool fill_flashes = false;      // a flash on the fill's first and last hits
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

// The chord's pitch classes 0..11.
std::vector<int> pitch_classes(const Chord& chord, int key) {
  std::vector<int> out;
  for (const char* n : chord.arp) out.push_back((note(n) - 1 + key) % 12);
  return out;
}

// A line in one channel: accents on the bar and the beat, portamento into stepwise notes that
// follow on without a break in the second half of a bar, vibrato that fades with the volume on
// long notes, and the last note of the line falling away with a pitch slide.
void line(Score& p, int channel, uint8_t instrument, const Melody& tune, int transpose, int boost, bool slides) {
  int previous = 0, previous_end = -1;
  for (size_t i = 0; i < tune.size(); ++i) {
    const Note& n = tune[i];
    const int pitch = note(n.name) + transpose;
    const int accent = (n.row % 16 == 0 ? 50 : n.row % 4 == 0 ? 44 : 38) + boost;
    set(p, n.row, channel, uint8_t(pitch), instrument, accent);
    const int step = pitch > previous ? pitch - previous : previous - pitch;
    if (slides && previous_end == n.row && step > 0 && step <= 4 && n.row % 16 >= 8)
      effect(p, n.row, channel, xm::EFFECT_PORTAMENTO, 0x30);
    if (n.length >= 4)
      for (int r = 2; r < n.length && p.inside(n.row + r); ++r) {
        const bool tail = r >= n.length - (n.length >= 8 ? 4 : 1);
        if (tail) effect(p, n.row + r, channel, xm::EFFECT_VIBRATO_SLIDE, n.length >= 8 ? 0x02 : 0x01);
        else effect(p, n.row + r, channel, xm::EFFECT_VIBRATO, r == 2 ? 0x54 : 0x00);
      }
    const bool last = i + 1 == tune.size();
    if (slides && last && n.length >= 4 && p.inside(n.row + n.length - 1))
      effect(p, n.row + n.length - 1, channel, xm::EFFECT_SLIDE_DOWN, 0x0c);
    key_off(p, n.row + n.length, channel);
    previous = pitch;
    previous_end = n.row + n.length;
  }
}

// The harmony: under every note of the tune the nearest tone of the bar's chord at least a
// minor third below it, quieter, at the left.
void harmony(Score& p, const Section& s) {
  for (int row = 0; row < ROWS; ++row) {
    const xm::Cell lead = p.at(row, LEAD);
    xm::Cell& h = p.at(row, ECHO);
    if (lead.note == xm::KEY_OFF) h.note = xm::KEY_OFF;
    if (lead.note == 0 || lead.note == xm::KEY_OFF) continue;
    const std::vector<int> tones = pitch_classes(*(*s.chords)[size_t(row / 16)], s.key);
    int below = lead.note - 3;
    while (below > 1 && std::find(tones.begin(), tones.end(), (below - 1) % 12) == tones.end()) --below;
    h.note = uint8_t(below);
    h.instrument = I_LEAD;
    h.volume = xm::volume_set((lead.volume - 0x10) * 6 / 10);
    h.effect = xm::EFFECT_PANNING;
    h.param = 0x30;
  }
}

// A fill over the last eight rows: the snare pitched down the scale like toms, getting louder.
void fill(Score& p, int boost) {
  static const int rows[] = {56, 58, 59, 60, 61, 62, 63};
  static const char* pitches[] = {"A-4", "G-4", "G-4", "E-4", "E-4", "C-4", "A-3"};
  for (int i = 0; i < 7; ++i) set(p, rows[i], SNARE, note(pitches[i]), I_SNARE, 40 + 3 * i + boost);
}

void bass(Score& p, const Section& s, int row, const Chord& chord) {
  const int beat_row = row % 16;
  const int root = note(chord.bass) + s.key;
  if (s.bass_style == Bass::EIGHTHS && row % 2 == 0) {
    static const int offsets[8] = {0, 0, 12, 0, 0, 12, 0, 7};
    const int step = beat_row / 2;
    set(p, row, BASS, uint8_t(root + offsets[step]), I_BASS, step % 4 == 0 ? 36 : 30);
    key_off(p, row + 1, BASS);
  } else if (s.bass_style == Bass::SYNCOPATED) {
    // Dotted: the root, the octave a dotted eighth later, the fifth, the seventh sliding up.
    static const int rows[6] = {0, 3, 6, 8, 11, 14}, offsets[6] = {0, 12, 7, 0, 10, 12};
    for (int k = 0; k < 6; ++k)
      if (beat_row == rows[k]) {
        set(p, row, BASS, uint8_t(root + offsets[k]), I_BASS, k == 0 ? 40 : 33);
        key_off(p, row + 2, BASS);
        if (k == 4) effect(p, row + 1, BASS, xm::EFFECT_SLIDE_UP, 0x08);
      }
  } else if (s.bass_style == Bass::PEDAL) {
    const int pedal = note("E-2") + s.key;
    if (beat_row == 0) set(p, row, BASS, uint8_t(pedal), I_BASS, 40);
    else if (beat_row % 4 == 2) set(p, row, BASS, uint8_t(pedal + 12), I_BASS, 28);
    else if (beat_row % 4 == 0) set(p, row, BASS, uint8_t(pedal), I_BASS, 34);
    if (beat_row % 2 == 0) key_off(p, row + 1, BASS);
  }
}

void build(Score& p, const Section& s) {
  // Every row carries a sync command, so that a key press is noticed within a row.
  for (int row = 0; row < ROWS; ++row) p.at(row, SYNC).effect = xm::EFFECT_W;

  for (int row = 0; row < ROWS; ++row) {
    const int bar = row / 16, beat_row = row % 16;
    const Chord& chord = *(*s.chords)[size_t(bar)];
    if (s.pad.has(row) && beat_row == 0) {
      static const uint8_t pans[3] = {0x18, 0x80, 0xe8};   // the chord spread across the stereo field
      for (int v = 0; v < 3; ++v) {
        int n = note(chord.pad[v]) + s.key;
        if (s.open_voicing) n += v == 0 ? -12 : v == 2 ? 12 : 0;
        set(p, row, PAD1 + v, uint8_t(n), I_PAD, s.pad_volume);
        effect(p, row, PAD1 + v, xm::EFFECT_PANNING, pans[v]);
      }
    } else if (s.pad.has(row) && s.tremolo && beat_row >= 4) {
      for (int v = 0; v < 3; ++v) effect(p, row, PAD1 + v, xm::EFFECT_TREMOLO, s.tremolo);
    } else if (s.swell.has(row)) {
      for (int v = 0; v < 3; ++v) effect(p, row, PAD1 + v, xm::EFFECT_VOLUME_SLIDE, 0x10);
    } else if (s.pad.has(row) && s.sweep && beat_row >= 2 && beat_row < 14) {
      effect(p, row, PAD2, xm::EFFECT_PANNING_SLIDE, (bar % 2 == 0) == (s.sweep > 0) ? 0x02 : 0x20);
    }
    if (s.bass.has(row)) bass(p, s, row, chord);
    const bool kick = s.kick.has(row) && (row % 4 == 0 || (s.extra_kicks && beat_row == 10));
    if (kick) {
      set(p, row, KICK, note("C-4"), I_KICK, (beat_row == 0 ? 64 : beat_row == 10 ? 44 : 56) + s.drum_boost);
      if (s.kick_sync) sync(p, row, 3);
    }
    if (s.snare.has(row) && row % 8 == 4) set(p, row, SNARE, note("C-4"), I_SNARE, beat_row == 12 ? 64 : 60);
    else if (s.snare.has(row) && s.ghosts && (beat_row == 7 || beat_row == 14)) set(p, row, SNARE, note("C-4"), I_SNARE, 20);
    if (s.roll.has(row)) {
      // Hits every other row, each retriggered twice or three times within its row, rising.
      const int t = row - s.roll.from, span = s.roll.to - s.roll.from;
      if (row % 2 == 0) {
        set(p, row, SNARE, note("C-4"), I_SNARE, 26 + 30 * t / span + s.drum_boost);
        effect(p, row, SNARE, xm::EFFECT_RETRIG, row >= s.roll.to - 4 ? 0x02 : 0x03);
      }
    }
    if (s.open_hats.has(row) && row % 4 == 2) set(p, row, HAT, note("C-4"), I_OPEN_HAT, 56);
    else if (s.hats.has(row) && (row % 2 == 0 || s.double_hats))
      set(p, row, HAT, note("C-4"), I_HAT,
          (s.hat_swell ? 34 + (row % s.hat_swell) * 32 / s.hat_swell : row % 4 == 2 ? 64 : row % 2 == 0 ? 50 : 36) + s.drum_boost);
    if (s.bells.has(row) && s.bell_style == Bells::BROKEN && row % 2 == 0) {
      static const int order[8] = {0, 1, 2, 3, 2, 1, 3, 1};
      const int k = order[(row / 2) % 8];
      const uint8_t n = k == 3 ? uint8_t(note(chord.arp[0]) + 12) : note(chord.arp[k]);
      set(p, row, BELL, uint8_t(n + s.key), I_BELL, row % 4 == 0 ? 30 : 22);
    }
    if (s.bells.has(row) && s.bell_style == Bells::CHORDS && row % 8 < 6) {
      if (row % 8 == 0) set(p, row, BELL, uint8_t(note(chord.arp[0]) + s.key), I_BELL, row % 16 == 0 ? 34 : 26);
      effect(p, row, BELL, xm::EFFECT_ARPEGGIO, chord_arpeggio(chord));
    }
  }
  if (s.bells.to > s.bells.from) key_off(p, s.bells.to, BELL);
  if (s.fill) fill(p, s.drum_boost);
  if (s.fill_flashes && (s.fill || s.roll.to > s.roll.from)) {
    const int first = s.fill ? 56 : s.roll.from;
    sync(p, first, s.palette == MAIN ? REVERSED : MAIN);
    sync(p, first + 1, uint8_t(s.palette));
    sync(p, 62, s.palette == MAIN ? REVERSED : MAIN);
    sync(p, 63, uint8_t(s.palette));
  }
  if (s.melody) line(p, LEAD, I_LEAD, *s.melody, s.key + s.transpose, s.lead_boost, true);
  if (s.counter) line(p, BELL, I_COUNTER, *s.counter, s.key + s.counter_transpose, -10, false);
  if (s.harmony) harmony(p, s);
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

// The echo: the tune again three rows later, quieter, at the other side, in the patterns that
// have it (their first rows also carry the previous pattern's last notes over).
void echo(xm::Pattern& all, const std::vector<Section>& song, int last_row) {
  constexpr int DELAY = 3;
  for (int row = 0; row + DELAY <= last_row; ++row) {
    if (!song[size_t((row + DELAY) / ROWS)].echo) continue;
    const xm::Cell& lead = all.at(row, LEAD);
    xm::Cell& e = all.at(row + DELAY, ECHO);
    if (lead.note == xm::KEY_OFF) e.note = xm::KEY_OFF;
    else if (lead.note) {
      e.note = lead.note;
      e.instrument = I_LEAD;
      e.volume = xm::volume_set((lead.volume - 0x10) * 9 / 20);
      e.effect = xm::EFFECT_PANNING;
      e.param = 0x30;
    } else if (lead.effect == xm::EFFECT_VIBRATO || lead.effect == xm::EFFECT_VIBRATO_SLIDE) {
      e.effect = lead.effect;
      e.param = lead.param;
    }
  }
}

std::vector<Section> arrangement() {
  std::vector<Section> song(POSITIONS);
  const Range second_half{32, ROWS};
  // 0: the title. Pad alone, softly; bells join as the title burns in at row 32.
  song[0].pad = {0, 62};
  song[0].pad_volume = 13;
  song[0].bells = {32, 62};
  song[0].flashes = {32};
  // 1-2: the first object rises (reversed palette). Bass and hats, then the kick; a roll into
  // the fade to white at row 62.
  song[1].palette = REVERSED;
  song[1].pad_volume = 16;
  song[1].bass = ALL;
  song[1].hats = {16, ROWS};
  song[1].kick = {48, ROWS};
  song[1].flashes = {16, 48};
  song[2].palette = REVERSED;
  song[2].pad_volume = 22;
  song[2].bass = {0, 62};
  song[2].kick = {0, 48};
  song[2].hats = {0, 48};
  song[2].roll = {48, 62};
  song[2].pad = {0, 62};
  song[2].flashes = {0, 32};
  // 3-4: the groove with the tune.
  for (int i : {3, 4}) {
    song[size_t(i)].palette = REVERSED;
    song[size_t(i)].bass = song[size_t(i)].kick = song[size_t(i)].snare = song[size_t(i)].hats = ALL;
    song[size_t(i)].crashes = {0};
    song[size_t(i)].flashes = {0};
  }
  song[3].melody = &MELODY_A;
  song[3].fill = true;
  song[3].fill_flashes = true;
  song[4].chords = &PROG_B;
  song[4].melody = &MELODY_A2;
  song[4].open_hats = second_half;
  song[4].ghosts = true;
  song[4].roll = {56, ROWS};
  song[4].flashes = {0, 32};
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
  song[9].pad_volume = 16;
  song[9].bells = ALL;
  song[9].bell_style = Bells::CHORDS;
  song[9].bass = second_half;
  song[9].kick = second_half;
  song[9].hats = second_half;
  song[9].flashes = {16, 32, 48};
  song[9].swell = {26, 32};
  song[9].crashes = {32};
  // 10: the credits, one more at each quarter.
  song[10].bass = song[10].kick = song[10].snare = song[10].hats = ALL;
  song[10].crashes = {0, 16, 32, 48};
  song[10].flashes = {16, 32, 48};
  song[10].melody = &MELODY_A;
  song[10].transpose = 12;
  song[10].fill = true;
  // 11-12: the B section under the third object: new harmony towards the major dominant, the
  // dotted bass, the pads drifting, the countermelody answering the tune.
  for (int i : {11, 12}) {
    Section& s = song[size_t(i)];
    s.chords = &PROG_C;
    s.bass_style = Bass::SYNCOPATED;
    s.bass = s.kick = s.snare = s.hats = ALL;
    s.sweep = i == 11 ? 1 : -1;
    s.crashes = {0};
    s.counter = &COUNTER_C;
    s.counter_transpose = -12;
  }
  song[11].palette = REVERSED;
  song[11].melody = &MELODY_C;
  song[11].flashes = {0, 32};
  song[11].ghosts = true;
  song[11].fill = true;
  song[12].melody = &MELODY_C2;
  song[12].open_voicing = true;
  song[12].counter_transpose = 0;
  song[12].open_hats = ALL;
  song[12].extra_kicks = true;
  song[12].harmony = true;
  song[12].echo = false;
  song[12].flashes = {0, 32};
  song[12].roll = {56, ROWS};
  // 13-14: the final picture in glimpses, on the second snare of every bar, over a pedal on the
  // dominant: the harmony moves above a held E, the pads pulse.
  for (int i : {13, 14}) {
    Section& s = song[size_t(i)];
    s.chords = &PROG_PEDAL;
    s.bass_style = Bass::PEDAL;
    s.bass = s.kick = s.snare = s.hats = ALL;
    s.tremolo = 0x84;
    s.bells = ALL;
    s.bell_style = Bells::CHORDS;
    s.short_flags = true;
    s.crashes = {0};
    s.melody = &MELODY_D;
  }
  song[13].double_hats = true;
  song[13].fill = true;
  song[14].transpose = 12;
  song[14].tremolo = 0xc6;
  song[14].open_voicing = true;
  song[14].bells = NONE;
  song[14].counter = &COUNTER_C;
  song[14].open_hats = second_half;
  song[14].harmony = true;
  song[14].echo = false;
  song[14].roll = {48, ROWS};
  // 15-19: the last object, in B minor, a tone higher: everything at once, louder, with the
  // harmony line and a countermelody, and flashes on the fills.
  for (int i = 15; i <= 19; ++i) {
    Section& s = song[size_t(i)];
    s.key = 2;
    s.bass = s.kick = s.snare = s.hats = s.open_hats = ALL;
    s.pad_volume = 30;
    s.lead_boost = 6;
    s.drum_boost = 4;
    s.harmony = true;
    s.echo = false;
    s.crashes = {0, 32};
    s.flashes = {0, 32};
    s.fill_flashes = true;
  }
  song[15].melody = &MELODY_B;
  song[15].counter = &COUNTER_A;
  song[15].open_hats = second_half;
  song[15].fill = true;
  song[16].chords = &PROG_B;
  song[16].melody = &MELODY_B2;
  song[16].counter = &COUNTER_B;
  song[16].double_hats = true;
  song[16].ghosts = true;
  song[16].fill = true;
  song[17].chords = &PROG_C;
  song[17].bass_style = Bass::SYNCOPATED;
  song[17].melody = &MELODY_C2;
  song[17].counter = &COUNTER_C;
  song[17].tremolo = 0xa4;
  song[17].extra_kicks = true;
  song[17].roll = {56, ROWS};
  song[18].melody = &MELODY_A;
  song[18].transpose = 12;
  song[18].open_voicing = true;
  song[18].bass_style = Bass::SYNCOPATED;
  song[18].counter = &COUNTER_A;
  song[18].counter_transpose = 12;
  song[18].extra_kicks = true;
  song[18].hat_swell = 16;
  song[18].ghosts = true;
  song[18].double_hats = true;
  song[18].fill = true;
  song[19].chords = &PROG_B;
  song[19].melody = &MELODY_A2;
  song[19].transpose = 12;
  song[19].open_voicing = true;
  song[19].counter = &COUNTER_B;
  song[19].counter_transpose = 12;
  song[19].extra_kicks = true;
  song[19].hat_swell = 32;
  song[19].bass_style = Bass::SYNCOPATED;
  song[19].double_hats = true;
  song[19].roll = {56, ROWS};
  // 20: the end, in B minor. The beat runs into the final chord at row 32, which rings out and
  // dies away just before the picture goes at row 62.
  Section& end = song[20];
  end.key = 2;
  end.chords = &PROG_END;
  end.pad = {0, 32};
  end.pad_volume = 30;
  end.bass = end.kick = end.snare = end.hats = {0, 30};
  end.drum_boost = 4;
  end.roll = {24, 32};
  end.melody = &MELODY_END;
  end.lead_boost = 6;
  end.harmony = true;
  end.echo = false;
  end.crashes = {0};
  end.flashes = {0, 16, 32};
  return song;
}

// The final hit on row 32 of the last pattern: the tonic chord with the tune on the tonic, the
// bass, a kick and a crash, all fading together by fine volume slides along a falling curve so
// that it rings for seconds and is silent just before the program ends at row 62.
void final_hit(Score& p, int key) {
  constexpr int HIT = 32, SILENT = 61;
  const char* chord[3] = {"A-3", "C-4", "E-4"};
  struct Voice {
    int channel;
    uint8_t note, instrument;
    int volume;
  };
  const Voice voices[] = {
      {PAD1, uint8_t(note(chord[0]) + key), I_PAD, 40},       {PAD2, uint8_t(note(chord[1]) + key), I_PAD, 40},
      {PAD3, uint8_t(note(chord[2]) + key), I_PAD, 40},       {BASS, uint8_t(note("A-2") + key), I_BASS, 48},
      {LEAD, uint8_t(note("A-5") + key), I_LEAD, 48},         {ECHO, uint8_t(note("E-5") + key), I_LEAD, 26},
      {BELL, uint8_t(note("A-4") + key), I_BELL, 36},         {CRASH, note("C-4"), I_CRASH, 50},
  };
  constexpr int OFF = SILENT + 1;   // silent by then: the key-offs only end the notes
  for (const Voice& v : voices) {
    for (int row = HIT; row < ROWS; ++row) p.at(row, v.channel) = xm::Cell{};
    set(p, HIT, v.channel, v.note, v.instrument, v.volume);
    // volume(row) = v.volume * 0.88^(row - HIT), then nothing from SILENT on.
    int current = v.volume;
    for (int row = HIT + 1; row <= SILENT; ++row) {
      double target = v.volume;
      for (int k = HIT; k < row; ++k) target *= 0.88;
      const int next = row == SILENT ? 0 : int(target + 0.5);
      const int step = current - next > 15 ? 15 : current - next;
      if (step > 0) p.at(row, v.channel).volume = xm::volume_fine_down(step);
      current -= step;
    }
    p.at(OFF, v.channel).note = xm::KEY_OFF;
  }
  set(p, HIT, KICK, note("C-4"), I_KICK, 58);
  for (int row = HIT + 1; row < ROWS; ++row)
    for (int channel : {KICK, SNARE, HAT}) p.at(row, channel) = xm::Cell{};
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
                   make_bass(), make_pad(),  make_lead(),    make_bell(),   make_counter()};
  // Closed hats to the right and open ones to the left, the crash and the bells to the left,
  // the countermelody to the right, the lead a little right of centre; kick, snare and bass in
  // the middle, the pads and the echo or harmony set their own places.
  m.instruments[I_HAT - 1].sample.panning = 224;
  m.instruments[I_OPEN_HAT - 1].sample.panning = 32;
  m.instruments[I_CRASH - 1].sample.panning = 64;
  m.instruments[I_BELL - 1].sample.panning = 48;
  m.instruments[I_COUNTER - 1].sample.panning = 200;
  m.instruments[I_LEAD - 1].sample.panning = 160;
  const std::vector<Section> sections = arrangement();
  Score score;
  for (size_t i = 0; i < sections.size(); ++i) {
    score.base = int(i) * ROWS;
    build(score, sections[i]);
  }
  echo(score.rows, sections, score.rows.rows - 1);
  score.base = (int(POSITIONS) - 1) * ROWS;
  final_hit(score, sections.back().key);
  for (size_t i = 0; i < sections.size(); ++i) {
    xm::Pattern p(ROWS, CHANNELS);
    for (int row = 0; row < ROWS; ++row)
      for (int channel = 0; channel < CHANNELS; ++channel) p.at(row, channel) = score.rows.at(int(i) * ROWS + row, channel);
    m.patterns.push_back(p);
    m.orders.push_back(uint8_t(i));
  }
  return m;
}
