// A seeded song: other instruments, notes, effects and tempo, and sync commands (effect W)
// scattered over rows and channels, several on some rows and none on others, while every
// pattern still reaches the rows the scenes wait for (up to row 62) and the order list runs
// past position 20. The first pattern keeps its tempo and carries sync commands late in its
// first half, so that a key pressed two seconds in is read while the title still runs.
#include <algorithm>

#include "content/random_content.h"

namespace {

constexpr uint8_t EFFECT_ARPEGGIO = 0x0, EFFECT_PORTA_UP = 0x1, EFFECT_PORTA_DOWN = 0x2, EFFECT_VIBRATO = 0x4,
                  EFFECT_PANNING = 0x8, EFFECT_VOLUME_SLIDE = 0xA, EFFECT_VOLUME = 0xC, EFFECT_BREAK = 0xD,
                  EFFECT_EXTENDED = 0xE, EFFECT_TEMPO = 0xF;
constexpr int ROWS_NEEDED = 63;   // rows 0..62

xm::Instrument random_instrument(Rng& rng, int number) {
  xm::Instrument ins;
  ins.name = "random " + std::to_string(number);
  if (rng.chance(8)) return ins;   // an instrument without a sample plays nothing
  xm::Sample& s = ins.sample;
  const int length = rng.range(16, 12000), period = rng.range(2, 200), wave = rng.range(0, 3);
  uint32_t noise = rng.next() | 1;
  for (int i = 0; i < length; ++i) {
    const int phase = i % period;
    int v;
    if (wave == 0) v = phase < period / 2 ? 9000 : -9000;                     // square
    else if (wave == 1) v = -12000 + 24000 * phase / period;                   // saw
    else if (wave == 2) v = (phase < period / 2 ? phase : period - phase) * 40000 / period - 10000;   // triangle
    else {
      noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;         // noise
      v = int(noise % 24001) - 12000;
    }
    if (!rng.chance(1)) s.data.push_back(int16_t(v * (length - i / 2) / length));
    else s.data.push_back(int16_t(rng.range(-32768, 32767)));
  }
  s.loop_type = uint8_t(rng.range(0, 2));
  if (s.loop_type) {
    s.loop_start = uint32_t(rng.range(0, length - 2));
    s.loop_length = uint32_t(rng.range(1, length - int(s.loop_start)));
  }
  s.volume = uint8_t(rng.range(8, 64));
  s.finetune = int8_t(rng.range(-128, 127));
  s.panning = rng.byte();
  s.relative_note = int8_t(rng.range(-12, 30));
  if (rng.chance(60)) {
    int tick = 0;
    const int points = rng.range(2, 12);
    for (int p = 0; p < points; ++p, tick += rng.range(1, 40)) ins.volume_envelope.points.push_back({uint16_t(tick), uint16_t(rng.range(0, 64))});
    if (rng.chance(50)) ins.volume_envelope.sustain = rng.range(0, points - 1);
    if (rng.chance(30)) {
      ins.volume_envelope.loop_start = rng.range(0, points - 2);
      ins.volume_envelope.loop_end = rng.range(ins.volume_envelope.loop_start + 1, points - 1);
    }
  }
  if (rng.chance(30)) {
    for (int p = 0, tick = 0; p < 4; ++p, tick += rng.range(1, 30)) ins.panning_envelope.points.push_back({uint16_t(tick), uint16_t(rng.range(0, 64))});
  }
  ins.fadeout = uint16_t(rng.range(0, 4095));
  return ins;
}

// A speed (ticks a row) and tempo giving rows of 2.5 * speed / bpm seconds within the bounds.
std::pair<int, int> random_tempo(Rng& rng, int min_ms, int max_ms) {
  const int speed = rng.range(2, 12);
  const int lo = std::max(32, (2500 * speed + max_ms - 1) / max_ms), hi = std::min(255, 2500 * speed / min_ms);
  if (lo > hi) return {6, 125};
  return {speed, rng.range(lo, hi)};
}

void note_cell(xm::Cell& cell, Rng& rng, int instruments) {
  const int k = rng.range(0, 99);
  if (k < 60) {
    cell.note = uint8_t(rng.range(1, 96));
    cell.instrument = uint8_t(rng.range(1, instruments));
  } else if (k < 68) {
    cell.note = xm::KEY_OFF;
  } else if (k < 72) {
    cell.note = uint8_t(rng.range(1, 96));   // a note with no instrument plays the last one
  }
  if (rng.chance(40)) cell.volume = uint8_t(rng.chance(75) ? rng.range(0x10, 0x50) : rng.range(0x60, 0xFF));
  switch (rng.range(0, 9)) {
    case 0: cell.effect = EFFECT_ARPEGGIO; cell.param = rng.byte(); break;
    case 1: cell.effect = rng.chance(50) ? EFFECT_PORTA_UP : EFFECT_PORTA_DOWN; cell.param = uint8_t(rng.range(1, 16)); break;
    case 2: cell.effect = EFFECT_VIBRATO; cell.param = rng.byte(); break;
    case 3: cell.effect = EFFECT_VOLUME_SLIDE; cell.param = uint8_t(rng.chance(50) ? rng.range(1, 15) : rng.range(1, 15) << 4); break;
    case 4: cell.effect = EFFECT_VOLUME; cell.param = uint8_t(rng.range(0, 64)); break;
    case 5: cell.effect = EFFECT_PANNING; cell.param = rng.byte(); break;
    default: break;
  }
}

// The sync command a cell carries: the meaningful ones, 0 and others that only read the keyboard.
uint8_t random_command(Rng& rng, int position) {
  // Bias towards the commands the scenes at this position react to.
  if (position >= 5 && position <= 8 && rng.chance(25)) return 3;
  if (position >= 7 && position <= 8 && rng.chance(30)) return uint8_t(rng.range(4, 5));
  if (position >= 13 && position <= 14 && rng.chance(30)) return uint8_t(rng.range(6, 7));
  const int k = rng.range(0, 99);
  if (k < 75) return uint8_t(rng.range(1, 7));
  if (k < 85) return 0;
  return uint8_t(rng.range(8, 255));
}

// steady: the same pattern without its tempo changes, row delays and break (the same numbers are
// drawn, so everything else stays as the seed makes it).
xm::Pattern random_pattern(Rng& rng, int channels, int instruments, int position, bool first, bool steady) {
  const int rows = rng.chance(20) ? ROWS_NEEDED : rng.range(ROWS_NEEDED, 96);
  xm::Pattern p(rows, channels);
  const int density = rng.range(10, 60);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < channels; ++c)
      if (rng.chance(density)) note_cell(p.at(r, c), rng, instruments);
  // Sync commands: rows with none, rows with one, rows with several, in any channel; at least
  // one in every eight rows so that a key is never kept waiting long.
  const int sync_density = rng.range(10, 60);
  int since = 0;
  for (int r = 0; r < rows; ++r) {
    int count = rng.chance(sync_density) ? (rng.chance(20) ? rng.range(2, std::min(4, channels)) : 1) : 0;
    if (first && r >= 20 && r < 32) count = std::max(count, 1);
    if (since >= 7) count = std::max(count, 1);
    since = count ? 0 : since + 1;
    for (int k = 0; k < count; ++k) {
      xm::Cell& cell = p.at(r, rng.range(0, channels - 1));
      cell.effect = xm::EFFECT_W;
      cell.param = random_command(rng, position);
    }
  }
  // Tempo changes and row delays, never in the first pattern's first half.
  const int from = first ? 32 : 0;
  if (rng.chance(40)) {
    const int r = rng.range(from, rows - 1);
    const auto [speed, bpm] = random_tempo(rng, 60, 160);
    if (!steady) {
      p.at(r, 0) = {0, 0, 0, EFFECT_TEMPO, uint8_t(speed)};
      if (channels > 1) p.at(r, channels - 1) = {0, 0, 0, EFFECT_TEMPO, uint8_t(bpm)};
    }
  }
  if (rng.chance(25)) {
    const int r = rng.range(from, rows - 1), c = rng.range(0, channels - 1), delay = rng.range(1, 3);
    if (!steady) p.at(r, c) = {0, 0, 0, EFFECT_EXTENDED, uint8_t(0xE0 | delay)};
  }
  // A long pattern may end early with a break, after row 62, into row 0..8 of the next.
  if (rows > ROWS_NEEDED + 2 && rng.chance(30)) {
    const int target = rng.range(0, 8), r = rng.range(ROWS_NEEDED, rows - 2), c = rng.range(0, channels - 1);
    if (!steady) p.at(r, c) = {0, 0, 0, EFFECT_BREAK, uint8_t(target)};
  }
  return p;
}

}  // namespace

xm::Module make_random_song(uint64_t seed, bool steady) {
  Rng rng(seed, STREAM_SONG);
  xm::Module m;
  m.name = "random " + std::to_string(seed);
  m.channels = rng.range(2, 16);
  m.linear_frequencies = rng.chance(70);
  const auto [speed, bpm] = random_tempo(rng, 100, 140);
  m.speed = speed;
  m.bpm = bpm;
  const int instruments = rng.range(1, 10);
  for (int i = 1; i <= instruments; ++i) m.instruments.push_back(random_instrument(rng, i));
  // 21 to 26 positions; the first pattern is its own, later ones may be reused at other positions.
  const int positions = rng.range(21, 26);
  for (int pos = 0; pos < positions; ++pos) {
    if (pos > 1 && rng.chance(25)) {
      m.orders.push_back(m.orders[size_t(rng.range(1, pos - 1))]);
      continue;
    }
    m.orders.push_back(uint8_t(m.patterns.size()));
    m.patterns.push_back(random_pattern(rng, m.channels, instruments, pos, pos == 0, steady));
  }
  if (rng.chance(30)) m.patterns.push_back(random_pattern(rng, m.channels, instruments, 0, false, steady));   // unplayed
  m.restart = rng.range(0, positions - 1);
  return m;
}
