// The song's instruments, synthesised: drums, bass, pad, lead and bell, 16-bit.
#include "content/samples.h"

#include <cmath>
#include <cstdint>

#include "content/detmath.h"

namespace {

constexpr double RATE = SAMPLE_RATE;
constexpr double TWO_PI = 2.0 * det::PI;

struct Noise {
  uint32_t state;
  double next() {   // uniform in [-1, 1)
    state = state * 1103515245u + 12345u;
    return double((state >> 8) & 0xffff) / 32768.0 - 1.0;
  }
};

// Takes the mean out, so that no instrument carries a DC offset into the mix. A looped sample
// is periodic and loses a constant; a one-shot loses a part shaped like its own magnitude, so
// that it still starts and ends at zero.
void remove_dc(std::vector<double>& signal, bool looped) {
  double sum = 0.0, weight = 0.0;
  for (double s : signal) {
    sum += s;
    weight += looped ? 1.0 : std::fabs(s);
  }
  if (weight <= 0.0) return;
  const double c = sum / weight;
  for (double& s : signal) s -= c * (looped ? 1.0 : std::fabs(s));
}

std::vector<int16_t> to_pcm(std::vector<double> signal, double peak_level, bool looped = false) {
  remove_dc(signal, looped);
  double peak = 0.0;
  for (double s : signal) peak = std::fabs(s) > peak ? std::fabs(s) : peak;
  const double gain = peak > 0.0 ? peak_level * 32767.0 / peak : 0.0;
  std::vector<int16_t> out;
  out.reserve(signal.size());
  for (double s : signal) out.push_back(int16_t(std::lround(s * gain)));
  return out;
}

// A band-limited sawtooth (harmonics up to count) at phase p (radians).
double saw(double p, int count) {
  double sum = 0.0;
  for (int k = 1; k <= count; ++k) sum += det::sin(k * p) / k;
  return sum;
}

// A band-limited pulse of the given duty cycle, without its constant (duty) term.
double pulse(double p, double duty, int count) {
  double sum = 0.0;
  for (int k = 1; k <= count; ++k) sum += 2.0 / (k * det::PI) * det::sin(k * det::PI * duty) * det::cos(k * (p - det::PI * duty));
  return sum;
}

xm::Instrument instrument(const std::string& name, std::vector<int16_t> data) {
  xm::Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = std::move(data);
  ins.sample.relative_note = RELATIVE_NOTE;
  return ins;
}

void loop_all(xm::Instrument& ins) {
  ins.sample.loop_type = 1;
  ins.sample.loop_start = 0;
  ins.sample.loop_length = uint32_t(ins.sample.data.size());
}

}  // namespace

// A resonant band pass (two poles), run sample by sample: the tone of a drum's skin or a
// cymbal's ring picked out of noise.
struct Resonator {
  double a1, a2, gain, y1 = 0.0, y2 = 0.0;
  Resonator(double hz, double q) {
    const double r = det::exp(-det::PI * hz / (q * RATE));
    a1 = 2.0 * r * det::cos(TWO_PI * hz / RATE);
    a2 = -r * r;
    gain = 1.0 - r;
  }
  double run(double x) {
    const double y = gain * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// A body that falls from 150 Hz to 48 Hz, the beater's click (a few milliseconds of a knock
// around 1-2 kHz) and a short punch an octave above the body.
xm::Instrument make_kick() {
  std::vector<double> s(size_t(RATE * 0.36));
  double phase = 0.0;
  Noise noise{11};
  Resonator knock(1500.0, 1.2);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = i / RATE;
    const double f = 48.0 + 102.0 * det::exp(-t / 0.03);
    phase += TWO_PI * f / RATE;
    const double body = det::sin(phase) * det::exp(-t / 0.24) * det::smoothstep(0.36, 0.28, t);
    const double punch = 0.35 * det::sin(2.0 * phase) * det::exp(-t / 0.018);
    const double click = 1.9 * knock.run(noise.next()) * det::exp(-t / 0.007) + 0.2 * det::sin(TWO_PI * 1100.0 * t) * det::exp(-t / 0.004);
    s[i] = body + punch + click * det::smoothstep(0.0, 0.0004, t);
  }
  return instrument("kick", to_pcm(s, 0.95));
}

// The skin at 190 Hz, the crack of the snares (noise ringing round 2.6 kHz, fast) and a hiss
// that lasts longer.
xm::Instrument make_snare() {
  std::vector<double> s(size_t(RATE * 0.3));
  Noise noise{23};
  Resonator crack(2600.0, 0.9), wires(5200.0, 0.7);
  double phase = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = i / RATE;
    const double n = noise.next();
    phase += TWO_PI * (190.0 + 70.0 * det::exp(-t / 0.01)) / RATE;
    s[i] = 0.6 * det::sin(phase) * det::exp(-t / 0.05) + 3.2 * crack.run(n) * det::exp(-t / 0.035) +
           3.0 * wires.run(n) * det::exp(-t / 0.11);
    s[i] *= det::smoothstep(0.3, 0.24, t);
  }
  return instrument("snare", to_pcm(s, 0.9));
}

// Six square waves at unrelated pitches, as cymbals ring, and noise, both mostly in 3-8 kHz.
xm::Instrument make_hat(bool open) {
  const double length = open ? 0.42 : 0.09, decay = open ? 0.12 : 0.028;
  std::vector<double> s(size_t(RATE * length));
  Noise noise{open ? 31u : 37u};
  const double partials[] = {1257.0, 1871.0, 2283.0, 3129.0, 3321.0, 4911.0};
  Resonator body(5200.0, 0.9), ring(3400.0, 2.0);
  double a = 0.0, b = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = i / RATE;
    double metal = 0.0;
    for (double f : partials) metal += det::sin(TWO_PI * f * t) > 0.0 ? 1.0 : -1.0;
    const double x = 0.5 * metal + 1.5 * noise.next();
    const double high = x - 2.0 * a + b;   // second difference: only the highs are left
    b = a;
    a = x;
    s[i] = (0.05 * high + 6.0 * body.run(x) + 3.0 * ring.run(metal)) * det::exp(-t / decay) * det::smoothstep(length, length * 0.8, t) *
           det::smoothstep(0.0, 0.0005, t);
  }
  return instrument(open ? "open hat" : "closed hat", to_pcm(s, 0.95));
}

// A long wash of metal and noise that dies over three seconds.
xm::Instrument make_crash() {
  std::vector<double> s(size_t(RATE * 3.2));
  Noise noise{41};
  Resonator shimmer(6000.0, 0.6), ring(3300.0, 1.5);
  double a = 0.0;
  const double partials[] = {421.0, 587.0, 733.0, 1091.0, 1387.0, 1693.0, 2417.0, 3011.0};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = i / RATE;
    const double n = noise.next();
    const double high = n - a;
    a = n;
    double metal = 0.0;
    for (double f : partials) metal += det::sin(TWO_PI * f * t) > 0.0 ? 1.0 : -1.0;
    const double tone = 0.4 * high + 2.5 * shimmer.run(n) + 0.04 * metal + 1.5 * ring.run(metal * 0.1);
    s[i] = tone * (0.7 * det::exp(-t / 0.9) + 0.3 * det::exp(-t / 0.08)) * det::smoothstep(3.2, 2.4, t) *
           det::smoothstep(0.0, 0.001, t);
  }
  return instrument("crash", to_pcm(s, 0.8));
}

// Pitched instruments have a period of PERIOD samples at middle C (note C-4).
xm::Instrument make_bass() {
  const int cycles = 4;
  std::vector<double> s(size_t(PERIOD * cycles));
  for (size_t i = 0; i < s.size(); ++i) {
    const double p = TWO_PI * double(i) / PERIOD;
    s[i] = 0.7 * saw(p, 14) + 0.6 * det::sin(p) + 0.2 * pulse(p, 0.25, 10);
  }
  xm::Instrument ins = instrument("bass", to_pcm(s, 0.9, true));
  loop_all(ins);
  ins.volume_envelope.points = {{0, 64}, {5, 50}, {24, 38}, {60, 30}};
  ins.volume_envelope.sustain = 3;
  ins.fadeout = 3000;
  return ins;
}

// Three detuned saws beating slowly against each other, with a soft octave above.
xm::Instrument make_pad() {
  const int cycles = 100;
  std::vector<double> s(size_t(PERIOD * cycles));
  for (size_t i = 0; i < s.size(); ++i) {
    const double p = TWO_PI * double(i) / PERIOD;
    s[i] = saw(p, 24) + saw(p * 101.0 / 100.0, 24) + saw(p * 99.0 / 100.0, 24) + 0.4 * det::sin(2.0 * p);
  }
  xm::Instrument ins = instrument("pad", to_pcm(s, 0.9, true));
  loop_all(ins);
  ins.vibrato_sweep = 80;
  ins.vibrato_depth = 2;
  ins.vibrato_rate = 4;
  ins.volume_envelope.points = {{0, 0}, {14, 40}, {40, 56}, {120, 48}};
  ins.volume_envelope.sustain = 3;
  ins.fadeout = 600;
  return ins;
}

xm::Instrument make_lead() {
  const int cycles = 60;
  std::vector<double> s(size_t(PERIOD * cycles));
  for (size_t i = 0; i < s.size(); ++i) {
    const double p = TWO_PI * double(i) / PERIOD;
    // The pulses, and their fourth to seventh harmonics once more: a nasal edge in 2-8 kHz.
    double edge = 0.0;
    for (int k = 4; k <= 7; ++k) edge += det::sin(k * p + 0.7 * k) / (0.25 * k);
    s[i] = pulse(p, 0.3, 26) + 0.7 * pulse(p * 61.0 / 60.0, 0.5, 26) + 0.3 * det::sin(p) + 0.45 * edge;
  }
  xm::Instrument ins = instrument("lead", to_pcm(s, 0.9, true));
  loop_all(ins);
  // A gentle vibrato that comes in as a note is held.
  ins.vibrato_sweep = 40;
  ins.vibrato_depth = 3;
  ins.vibrato_rate = 10;
  ins.volume_envelope.points = {{0, 40}, {3, 64}, {14, 46}, {80, 38}};
  ins.volume_envelope.sustain = 3;
  ins.fadeout = 2200;
  return ins;
}

// A struck bell: frequency modulation whose brightness dies away faster than the tone.
xm::Instrument make_bell() {
  std::vector<double> s(size_t(RATE * 0.9));
  const double f = RATE / PERIOD;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = i / RATE;
    const double index = 3.0 * det::exp(-t / 0.22);
    s[i] = det::sin(TWO_PI * f * t + index * det::sin(TWO_PI * 3.5 * f * t)) * det::exp(-t / 0.3) *
           det::smoothstep(0.9, 0.7, t) * det::smoothstep(0.0, 0.002, t);
  }
  xm::Instrument ins = instrument("bell", to_pcm(s, 0.9));
  // Held flat while the key is down: the sample rings out by itself, and a key-off fades it.
  ins.volume_envelope.points = {{0, 64}, {1, 64}};
  ins.volume_envelope.sustain = 1;
  ins.fadeout = 3000;
  return ins;
}

// A soft, hollow voice for the countermelody: odd harmonics falling off fast, slowly detuned.
xm::Instrument make_counter() {
  const int cycles = 50;
  std::vector<double> s(size_t(PERIOD * cycles));
  for (size_t i = 0; i < s.size(); ++i) {
    const double p = TWO_PI * double(i) / PERIOD;
    double v = 0.0;
    for (int k = 1; k <= 9; k += 2) v += det::sin(k * p) / double(k * k) + 0.5 * det::sin(k * p * 51.0 / 50.0) / double(k * k);
    s[i] = v + 0.15 * det::sin(2.0 * p);
  }
  xm::Instrument ins = instrument("counter", to_pcm(s, 0.9, true));
  loop_all(ins);
  ins.vibrato_sweep = 60;
  ins.vibrato_depth = 2;
  ins.vibrato_rate = 8;
  ins.volume_envelope.points = {{0, 0}, {4, 60}, {20, 50}, {90, 44}};
  ins.volume_envelope.sustain = 3;
  ins.fadeout = 1600;
  return ins;
}
