// Measurements of a rendered module: the built-in song is played with libxmp as the program
// plays it (spline interpolation, 44.1 kHz, the sync commands taken out) and measured as a
// listener's meter would: gated loudness, L/R correlation, RMS levels.
#pragma once
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "xm/xm_writer.h"

namespace measure {

inline constexpr int RATE = 44100;
// One row is 6 ticks of 2.5/125 s, exactly 5292 samples; a pattern 64 of them.
inline constexpr size_t ROW_SAMPLES = 5292, PATTERN_SAMPLES = 64 * ROW_SAMPLES;

struct Stereo {
  std::vector<double> left, right;   // -1..1
};

// Plays the module until the given position and row start (the program ends there), with only
// the channels in `solo` audible (all when it is empty).
inline Stereo render(xm::Module m, const std::vector<int>& solo = {}, int end_position = 20, int end_row = 62) {
  for (xm::Pattern& p : m.patterns)
    for (xm::Cell& c : p.cells)
      if (c.effect == xm::EFFECT_W) c.effect = c.param = 0;
  std::vector<uint8_t> bytes = xm::write_module(m);
  Stereo out;
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())) != 0) {
    xmp_free_context(context);
    return out;
  }
  xmp_start_player(context, RATE, 0);
  xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  if (!solo.empty())
    for (int c = 0; c < m.channels; ++c) {
      bool on = false;
      for (int s : solo) on = on || s == c;
      xmp_channel_mute(context, c, on ? 0 : 1);
    }
  xmp_frame_info info;
  while (xmp_play_frame(context) == 0) {
    xmp_get_frame_info(context, &info);
    if (info.loop_count > 0 || (info.pos == end_position && info.row >= end_row) || info.pos > end_position) break;
    const int16_t* samples = static_cast<const int16_t*>(info.buffer);
    for (int i = 0; i + 1 < info.buffer_size / 2; i += 2) {
      out.left.push_back(samples[i] / 32768.0);
      out.right.push_back(samples[i + 1] / 32768.0);
    }
  }
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
  return out;
}

// A biquad section in direct form I.
struct Biquad {
  double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// The K-weighting of ITU-R BS.1770: a high shelf at 1.7 kHz and a high pass at 38 Hz.
inline std::vector<double> k_weighted(const std::vector<double>& x) {
  const double pi = 3.14159265358979323846;
  double k = std::tan(pi * 1681.974450955533 / RATE), q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  Biquad shelf{(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
               2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  k = std::tan(pi * 38.13547087602444 / RATE), q = 0.5003270373238773;
  a0 = 1.0 + k / q + k * k;
  Biquad high_pass{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) y[i] = high_pass.run(shelf.run(x[i]));
  return y;
}

// Integrated loudness in LUFS: 400 ms blocks with 75 % overlap, gated at -70 LUFS and 10 LU
// below the ungated mean. -70 for silence.
inline double loudness(const Stereo& s) {
  const std::vector<double> l = k_weighted(s.left), r = k_weighted(s.right);
  const size_t block = RATE * 4 / 10, hop = block / 4;
  std::vector<double> powers;
  for (size_t start = 0; start + block <= l.size(); start += hop) {
    double sum = 0.0;
    for (size_t i = start; i < start + block; ++i) sum += l[i] * l[i] + r[i] * r[i];
    powers.push_back(sum / double(block));
  }
  auto lufs = [](double p) { return -0.691 + 10.0 * std::log10(p); };
  auto gated_mean = [&](double gate) {
    double sum = 0.0;
    size_t n = 0;
    for (double p : powers)
      if (p > 0.0 && lufs(p) > gate) sum += p, ++n;
    return n ? sum / double(n) : 0.0;
  };
  const double ungated = gated_mean(-70.0);
  if (ungated <= 0.0) return -70.0;
  const double mean = gated_mean(lufs(ungated) - 10.0);
  return mean > 0.0 ? lufs(mean) : -70.0;
}

// Pearson correlation of the two channels (1 = mono).
inline double correlation(const Stereo& s) {
  double ll = 0.0, rr = 0.0, lr = 0.0, ml = 0.0, mr = 0.0;
  const double n = double(s.left.size());
  for (size_t i = 0; i < s.left.size(); ++i) ml += s.left[i], mr += s.right[i];
  ml /= n, mr /= n;
  for (size_t i = 0; i < s.left.size(); ++i) {
    const double a = s.left[i] - ml, b = s.right[i] - mr;
    ll += a * a, rr += b * b, lr += a * b;
  }
  return lr / std::sqrt(ll * rr);
}

// RMS of both channels over the last `seconds`, in dBFS (a full-scale sine is -3 dBFS).
inline double tail_rms_dbfs(const Stereo& s, double seconds) {
  const size_t n = s.left.size(), count = std::min(n, size_t(seconds * RATE));
  double sum = 0.0;
  for (size_t i = n - count; i < n; ++i) sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
  const double rms = std::sqrt(sum / double(2 * count));
  return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

// The samples [from, to) of both channels (clamped to the render).
inline Stereo slice(const Stereo& s, size_t from, size_t to) {
  to = std::min(to, s.left.size());
  from = std::min(from, to);
  Stereo out;
  out.left.assign(s.left.begin() + long(from), s.left.begin() + long(to));
  out.right.assign(s.right.begin() + long(from), s.right.begin() + long(to));
  return out;
}

// Order positions [first, last] of a render that starts at position 0.
inline Stereo positions(const Stereo& s, int first, int last) {
  return slice(s, size_t(first) * PATTERN_SAMPLES, size_t(last + 1) * PATTERN_SAMPLES);
}

// Loudness range (EBU Tech 3342): the spread between the 10th and the 95th percentile of the
// 3 s short-term loudness, sampled every 0.1 s, gated at -70 LUFS and 20 LU below their mean.
inline double loudness_range(const Stereo& s) {
  const std::vector<double> l = k_weighted(s.left), r = k_weighted(s.right);
  const size_t window = RATE * 3, hop = RATE / 10;
  std::vector<double> power(l.size() + 1, 0.0);   // running sum
  for (size_t i = 0; i < l.size(); ++i) power[i + 1] = power[i] + l[i] * l[i] + r[i] * r[i];
  std::vector<double> shortterm;
  for (size_t start = 0; start + window <= l.size(); start += hop) {
    const double p = (power[start + window] - power[start]) / double(window);
    if (p > 0.0) {
      const double lufs = -0.691 + 10.0 * std::log10(p);
      if (lufs > -70.0) shortterm.push_back(lufs);
    }
  }
  if (shortterm.empty()) return 0.0;
  double mean = 0.0;
  for (double v : shortterm) mean += std::pow(10.0, v / 10.0);
  const double gate = 10.0 * std::log10(mean / double(shortterm.size())) - 20.0;
  std::vector<double> kept;
  for (double v : shortterm)
    if (v > gate) kept.push_back(v);
  std::sort(kept.begin(), kept.end());
  auto at = [&](double q) { return kept[size_t(q * double(kept.size() - 1) + 0.5)]; };
  return at(0.95) - at(0.10);
}

// Both channels through one filter each, fresh state.
inline Stereo filtered(const Stereo& s, const std::vector<Biquad>& chain) {
  Stereo out{s.left, s.right};
  for (std::vector<double>* channel : {&out.left, &out.right}) {
    std::vector<Biquad> f = chain;
    for (double& x : *channel)
      for (Biquad& b : f) x = b.run(x);
  }
  return out;
}

// Second-order Butterworth low and high passes (RBJ's cookbook).
inline Biquad low_pass(double hz) {
  const double w = 2.0 * 3.14159265358979323846 * hz / RATE, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
  const double a0 = 1.0 + alpha;
  return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}
inline Biquad high_pass(double hz) {
  const double w = 2.0 * 3.14159265358979323846 * hz / RATE, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
  const double a0 = 1.0 + alpha;
  return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// The band [low, high] Hz, fourth-order slopes on both sides.
inline Stereo band(const Stereo& s, double low, double high) {
  return filtered(s, {high_pass(low), high_pass(low), low_pass(high), low_pass(high)});
}

// RMS of both channels over the whole signal in dBFS (a full-scale sine is -3 dBFS).
inline double rms_dbfs(const Stereo& s) {
  double sum = 0.0;
  for (size_t i = 0; i < s.left.size(); ++i) sum += s.left[i] * s.left[i] + s.right[i] * s.right[i];
  const double rms = s.left.empty() ? 0.0 : std::sqrt(sum / double(2 * s.left.size()));
  return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

// True peak in dBTP: the signal oversampled four times with a windowed sinc (as BS.1770's
// meters do), the largest magnitude found.
inline double true_peak_dbtp(const Stereo& s) {
  constexpr int TAPS = 12, PHASES = 4;
  const double pi = 3.14159265358979323846;
  double kernel[PHASES][2 * TAPS];
  for (int p = 0; p < PHASES; ++p)
    for (int k = 0; k < 2 * TAPS; ++k) {
      const double t = double(k - TAPS + 1) - double(p) / PHASES;   // distance from the sample k
      const double sinc = t == 0.0 ? 1.0 : std::sin(pi * t) / (pi * t);
      const double window = 0.5 + 0.5 * std::cos(pi * t / TAPS);
      kernel[p][k] = sinc * window;
    }
  double peak = 0.0;
  for (const std::vector<double>* channel : {&s.left, &s.right}) {
    const std::vector<double>& x = *channel;
    for (size_t i = TAPS; i + TAPS < x.size(); ++i) {
      peak = std::max(peak, std::fabs(x[i]));
      for (int p = 1; p < PHASES; ++p) {
        double v = 0.0;
        for (int k = 0; k < 2 * TAPS; ++k) v += kernel[p][k] * x[i + size_t(k) - TAPS + 1];
        peak = std::max(peak, std::fabs(v));
      }
    }
  }
  return peak > 0.0 ? 20.0 * std::log10(peak) : -200.0;
}

// The index one past the last sample of either channel that is not zero.
inline size_t end_of_sound(const Stereo& s) {
  size_t n = s.left.size();
  while (n > 0 && s.left[n - 1] == 0.0 && s.right[n - 1] == 0.0) --n;
  return n;
}

// The index one past the last 10 ms window whose RMS is above `dbfs`.
inline size_t end_above(const Stereo& s, double dbfs) {
  const size_t window = RATE / 100;
  size_t last = 0;
  for (size_t start = 0; start + window <= s.left.size(); start += window)
    if (rms_dbfs(slice(s, start, start + window)) > dbfs) last = start + window;
  return last;
}

}  // namespace measure
