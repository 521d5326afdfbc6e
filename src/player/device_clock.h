// When the output device will take a sample it has not asked for yet: from its latest hand-over
// on, at the device's own pace. Devices do not keep the nominal rate exactly (SDL's dummy driver
// hands over a 256-frame buffer every 5 ms instead of 5.8), and with some a late hand-over
// delays all later ones, so the latest hand-over gives the phase and the mean of the recent
// intervals, late ones included, the pace.
#pragma once
#include <array>
#include <cstdint>

struct DeviceClock {
  static constexpr int SPAN = 128;  // intervals the pace is taken from
  std::array<double, SPAN> pace{};  // ns per frame of each recent interval
  int count = 0, next = 0;
  int rate = 44100;
  int64_t last_sample = 0, last_ns = 0;
  bool started = false;

  void reset(int mixing_rate);
  // The buffer whose first frame is first_sample was handed over at handover_ns.
  void note(int64_t first_sample, int64_t handover_ns);
  // The next hand-over gives the phase only (the time since the last one is not the pace).
  void skip_interval() { started = false; }
  // The predicted hand-over moment of stream sample s (its buffer's hand-over plus its place in it).
  int64_t predict(int64_t s) const;
  double ns_per_frame() const;
};
