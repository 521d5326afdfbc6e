/*
 * Serialises a module into the bytes of an XM file and can save them to disk. The whole file is
 * built in memory in file order: the header with the order table, then the packed patterns, then
 * each instrument with its envelopes and its sample. Several fields state the size of the block
 * they open, so adding or removing a field means changing those numbers too.
 */
#include "xm/xm_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace xm {
namespace {

// Appends values low byte first. Text takes exactly width bytes: a longer string is cut, a shorter
// one filled with pad.
struct Out {
  std::vector<uint8_t> bytes;
  void u8(unsigned v) { bytes.push_back(uint8_t(v)); }
  void u16(unsigned v) { u8(v & 0xff); u8((v >> 8) & 0xff); }
  void u32(uint32_t v) { u16(v & 0xffff); u16(v >> 16); }
  void text(const std::string& s, size_t width, char pad = 0) {
    for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : uint8_t(pad));
  }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// Packed pattern data: a flag byte with 0x80 set says which fields follow.
std::vector<uint8_t> pack_pattern(const Pattern& p, int channels) {
  // Flag bits and fields go in the same order, and a zero field is left out. Note 49 with
  // instrument 1 becomes 0x83, 49, 1; an empty cell is the single byte 0x80. Channels that the
  // pattern lacks are written as empty cells, and surplus ones are dropped.
  std::vector<uint8_t> data;
  for (int r = 0; r < p.rows; ++r) {
    for (int c = 0; c < channels; ++c) {
      const Cell empty;
      const Cell& cell = c < p.channels ? p.at(r, c) : empty;
      uint8_t flags = 0x80;
      if (cell.note) flags |= 1;
      if (cell.instrument) flags |= 2;
      if (cell.volume) flags |= 4;
      if (cell.effect) flags |= 8;
      if (cell.param) flags |= 16;
      data.push_back(flags);
      if (cell.note) data.push_back(cell.note);
      if (cell.instrument) data.push_back(cell.instrument);
      if (cell.volume) data.push_back(cell.volume);
      if (cell.effect) data.push_back(cell.effect);
      if (cell.param) data.push_back(cell.param);
    }
  }
  return data;
}

// Takes 48 bytes however many points there are, with zeros in the unused places, so that the
// fields after it stay at fixed offsets.
void write_envelope(Out& o, const Envelope& e) {
  for (size_t i = 0; i < 12; ++i) {
    o.u16(i < e.points.size() ? e.points[i].first : 0);
    o.u16(i < e.points.size() ? e.points[i].second : 0);
  }
}

// Bit 1 switches the envelope on, 2 the sustain point and 4 the loop, which needs both ends.
// Points with a sustain but no loop give 3.
uint8_t envelope_type(const Envelope& e) {
  if (e.points.empty()) return 0;
  uint8_t t = 1;
  if (e.sustain >= 0) t |= 2;
  if (e.loop_start >= 0 && e.loop_end >= 0) t |= 4;
  return t;
}

}  // namespace

std::vector<uint8_t> write_module(const Module& m) {
  Out o;
  o.text("Extended Module: ", 17);
  o.text(m.name, 20);
  o.u8(0x1a);
  o.text("retrace-tool", 20, ' ');
  o.u16(0x0104);
  // The header size counts from this field itself: 4 bytes here, eight 16-bit values and the
  // 256-byte order table make 276.
  o.u32(276);
  o.u16(unsigned(m.orders.size()));
  o.u16(unsigned(m.restart));
  o.u16(unsigned(m.channels));
  o.u16(unsigned(m.patterns.size()));
  o.u16(unsigned(m.instruments.size()));
  o.u16(m.linear_frequencies ? 1 : 0);
  o.u16(unsigned(m.speed));
  o.u16(unsigned(m.bpm));
  for (size_t i = 0; i < 256; ++i) o.u8(i < m.orders.size() ? m.orders[i] : 0);

  for (const Pattern& p : m.patterns) {
    std::vector<uint8_t> data = pack_pattern(p, m.channels);
    // The pattern header is 4 + 1 + 2 + 2 = 9 bytes. The packed size must fit 16 bits; at up to 6
    // bytes a cell, 256 rows of 32 channels take at most 49152.
    o.u32(9);
    o.u8(0);
    o.u16(unsigned(p.rows));
    o.u16(unsigned(data.size()));
    o.bytes.insert(o.bytes.end(), data.begin(), data.end());
  }

  for (const Instrument& ins : m.instruments) {
    const bool has_sample = !ins.sample.data.empty();
    // 29 bytes cover the size, name, type and sample count. With a sample, the fields up to the 22
    // zeros bring it to 263; without one, the record ends after the count.
    o.u32(has_sample ? 263 : 29);
    o.text(ins.name, 22);
    o.u8(0);
    o.u16(has_sample ? 1 : 0);
    if (!has_sample) continue;
    // The size of the sample header written further down, from the data length to the sample name.
    o.u32(40);
    o.zeros(96);  // every note plays sample 0
    write_envelope(o, ins.volume_envelope);
    write_envelope(o, ins.panning_envelope);
    // Only 12 points fit the header; the counts must agree with what was written.
    o.u8(unsigned(std::min<size_t>(ins.volume_envelope.points.size(), 12)));
    o.u8(unsigned(std::min<size_t>(ins.panning_envelope.points.size(), 12)));
    // A missing point is written as index 0, which the type bytes that follow mark as unused.
    for (const Envelope* e : {&ins.volume_envelope, &ins.panning_envelope}) {
      o.u8(e->sustain < 0 ? 0 : unsigned(e->sustain));
      o.u8(e->loop_start < 0 ? 0 : unsigned(e->loop_start));
      o.u8(e->loop_end < 0 ? 0 : unsigned(e->loop_end));
    }
    o.u8(envelope_type(ins.volume_envelope));
    o.u8(envelope_type(ins.panning_envelope));
    o.u8(ins.vibrato_type);
    o.u8(ins.vibrato_sweep);
    o.u8(ins.vibrato_depth);
    o.u8(ins.vibrato_rate);
    o.u16(ins.fadeout);
    o.zeros(22);

    const Sample& s = ins.sample;
    // A loop type with a zero length is written as no loop.
    const bool looped = s.loop_type != 0 && s.loop_length > 0;
    // Lengths and loop points are in bytes here but in samples in the struct: 64 samples become
    // 128. The 0x10 in the type byte marks 16-bit data, so a forward loop gives 0x11.
    o.u32(uint32_t(s.data.size() * 2));
    o.u32(looped ? s.loop_start * 2 : 0);
    o.u32(looped ? s.loop_length * 2 : 0);
    o.u8(s.volume);
    o.u8(uint8_t(s.finetune));
    o.u8((looped ? s.loop_type : 0) | 0x10);
    o.u8(s.panning);
    o.u8(uint8_t(s.relative_note));
    o.u8(0);
    o.text(s.name, 22);
    // Samples are stored as differences: 100, 300, 250 become 100, 200, -50. A step too large for
    // 16 bits wraps, and wraps back when the reader adds it up.
    int16_t previous = 0;
    for (int16_t v : s.data) {
      o.u16(uint16_t(int16_t(v - previous)));
      previous = v;
    }
  }
  return o.bytes;
}

bool save_module(const Module& module, const std::string& path) {
  std::vector<uint8_t> bytes = write_module(module);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered data may fail to reach the disk until the close, so its result counts too. The close
  // stands first so that it also runs after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

}  // namespace xm
