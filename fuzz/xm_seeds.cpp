// Writes the seed corpus of the XM fuzz target: small modules from the XM writer.
#include <cmath>
#include <cstdio>
#include <string>

#include "xm/xm_writer.h"

namespace {

xm::Module base(int patterns, int rows, int channels) {
  xm::Module m;
  m.channels = channels;
  for (int p = 0; p < patterns; ++p) {
    m.patterns.emplace_back(rows, channels);
    m.orders.push_back(uint8_t(p));
  }
  xm::Instrument ins;
  ins.sample.data.resize(64);
  // At 0.3 radians a step, 64 samples hold about three sine cycles, and the loop set below covers
  // them all.
  for (size_t i = 0; i < ins.sample.data.size(); ++i) ins.sample.data[i] = int16_t(4000 * std::sin(double(i) * 0.3));
  ins.sample.loop_type = 1;
  ins.sample.loop_length = 64;
  m.instruments.push_back(ins);
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  xm::Module a = base(1, 4, 2);
  a.patterns[0].at(0, 0) = {49, 1, 0x40, xm::EFFECT_W, 3};
  a.patterns[0].at(1, 1) = {0, 0, 0, xm::EFFECT_W, 0};
  xm::Module b = base(3, 8, 4);
  b.orders = {0, 1, 2, 1};
  // Restarting at order 1 leaves pattern 0 out of every repeat.
  b.restart = 1;
  b.patterns[1].at(2, 3) = {61, 1, 0, 0x0e, 0xe2};   // pattern delay
  b.patterns[2].at(3, 0) = {0, 0, 0, 0x0d, 0x01};    // pattern break
  // The break on row 3 leaves the pattern before this row, so only a lookup over all rows, or a
  // start past the break, meets this command.
  b.patterns[2].at(4, 2) = {0, 0, 0, xm::EFFECT_W, 7};
  xm::Module c = base(2, 2, 1);
  // One tick a row at 255 BPM makes a row last 2.5 / 255 s, about 9.8 ms.
  c.speed = 1;
  c.bpm = 255;
  c.patterns[0].at(0, 0) = {0, 0, 0, 0x0b, 0x01};    // position jump
  c.patterns[1].at(1, 0) = {0, 0, 0, xm::EFFECT_W, 255};
  int n = 0;
  for (const xm::Module* m : {&a, &b, &c})
    if (!xm::save_module(*m, dir + "/seed" + std::to_string(n++) + ".xm")) return 1;
  return 0;
}
