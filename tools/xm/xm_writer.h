// A writer of XM (Extended Module) files: one sample per instrument, 16-bit samples.
// Used by the built-in song generator and by tests that need small modules.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xm {

inline constexpr uint8_t EFFECT_W = 32;   // the tracker's letter W: a sync command
inline constexpr uint8_t KEY_OFF = 97;
// Effect column: 0xy arpeggio (effect 0 with a non-zero parameter), 1xx and 2xx pitch slides up
// and down, 3xx tone portamento, 4xy vibrato, 6xy vibrato on with a volume slide, 7xy tremolo,
// 8xx panning, Axy volume slide, Pxy panning slide (x right, y left), Rxy multi retrig (x the
// volume change, y the ticks between retriggers).
inline constexpr uint8_t EFFECT_ARPEGGIO = 0x0;
inline constexpr uint8_t EFFECT_SLIDE_UP = 0x1;
inline constexpr uint8_t EFFECT_SLIDE_DOWN = 0x2;
inline constexpr uint8_t EFFECT_PORTAMENTO = 0x3;
inline constexpr uint8_t EFFECT_VIBRATO = 0x4;
inline constexpr uint8_t EFFECT_VIBRATO_SLIDE = 0x6;
inline constexpr uint8_t EFFECT_TREMOLO = 0x7;
inline constexpr uint8_t EFFECT_PANNING = 0x8;
inline constexpr uint8_t EFFECT_VOLUME_SLIDE = 0xA;
inline constexpr uint8_t EFFECT_PANNING_SLIDE = 0x19;
inline constexpr uint8_t EFFECT_RETRIG = 0x1B;
// Volume column bytes.
inline constexpr uint8_t volume_set(int v) { return uint8_t(0x10 + (v < 0 ? 0 : v > 64 ? 64 : v)); }
inline constexpr uint8_t volume_slide_down(int per_tick) { return uint8_t(0x60 + (per_tick & 15)); }
inline constexpr uint8_t volume_fine_down(int per_row) { return uint8_t(0x80 + (per_row & 15)); }

struct Sample {
  std::string name;
  std::vector<int16_t> data;
  uint32_t loop_start = 0;      // in samples
  uint32_t loop_length = 0;     // in samples; 0 = no loop
  uint8_t loop_type = 0;        // 0 none, 1 forward, 2 ping-pong
  uint8_t volume = 64;
  int8_t finetune = 0;
  uint8_t panning = 128;
  int8_t relative_note = 0;
};

struct Envelope {
  std::vector<std::pair<uint16_t, uint16_t>> points;   // (tick, value 0..64), at most 12
  int sustain = -1;            // point index, -1 none
  int loop_start = -1, loop_end = -1;
};

struct Instrument {
  std::string name;
  Sample sample;               // an instrument with empty data has no sample
  Envelope volume_envelope;
  Envelope panning_envelope;
  uint16_t fadeout = 0;
  // Automatic vibrato: waveform (0 sine), sweep (ticks to full depth), depth 0..15, rate 0..63.
  uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

// A looped square wave of 64 samples at that amplitude: the plainest audible instrument.
inline Instrument square_instrument(int16_t amplitude) {
  Instrument ins;
  ins.name = "square";
  ins.sample.data.resize(64);
  for (size_t i = 0; i < 64; ++i) ins.sample.data[i] = int16_t(i < 32 ? amplitude : -amplitude);
  ins.sample.loop_type = 1;
  ins.sample.loop_length = 64;
  return ins;
}

struct Cell {
  uint8_t note = 0;            // 1..96, 97 key off, 0 none
  uint8_t instrument = 0;      // 1-based, 0 none
  uint8_t volume = 0;          // volume column byte (0x10..0x50 set volume), 0 none
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct Pattern {
  int rows = 64;
  int channels = 0;
  std::vector<Cell> cells;     // rows * channels, row-major
  Pattern() = default;
  Pattern(int rows_, int channels_) : rows(rows_), channels(channels_), cells(size_t(rows_) * channels_) {}
  Cell& at(int row, int channel) { return cells[size_t(row) * channels + channel]; }
  const Cell& at(int row, int channel) const { return cells[size_t(row) * channels + channel]; }
};

struct Module {
  std::string name = "retrace";
  int channels = 8;
  int restart = 0;
  int speed = 6;               // ticks per row
  int bpm = 125;
  bool linear_frequencies = true;
  std::vector<uint8_t> orders;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

std::vector<uint8_t> write_module(const Module& module);
bool save_module(const Module& module, const std::string& path);

}  // namespace xm
