#include "window/pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/mode13h.h"
#include "base/steady_time.h"

namespace {

// p = DOTS_PER_FRAME / DOT_CLOCK_HZ s; in nanoseconds p = NUM / DOT_CLOCK_HZ.
constexpr __int128 NUM = __int128(DOTS_PER_FRAME) * NS_PER_SECOND;

__int128 floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}

// When the grid drifts this far from the measured times on average, it is refitted.
constexpr double REFIT_NS = 250000;
// Weight of a new measurement in the running mean error.
constexpr double MEAN_WEIGHT = 1.0 / 32;

}  // namespace

int64_t retrace_start_ns(int64_t k, int64_t epoch_ns) {
  return int64_t(epoch_ns - floor_div(-(__int128(k) * NUM), DOT_CLOCK_HZ));
}

int64_t retrace_covering(int64_t t_ns, int64_t epoch_ns) {
  return int64_t(floor_div((__int128(t_ns) - epoch_ns) * DOT_CLOCK_HZ, NUM));
}

int64_t refresh_clock_tick(RefreshClock& c, int64_t measured_ns) {
  const double t = double(measured_ns);
  if (c.count < 0) {
    c.base_ns = t;
    c.count = 0;
    c.mean_error_ns = 0;
    return measured_ns;
  }
  // Refreshes since the last one: normally one; more when some were missed.
  const double last = c.base_ns + double(c.count) * c.period_ns;
  const double steps = std::floor((t - last) / c.period_ns + 0.5);
  if (steps < 1 || steps > 1000) {
    // A time before the grid's next refresh, or a long pause: start a new fit here.
    c.base_ns = t;
    c.count = 0;
    c.mean_error_ns = 0;
    return measured_ns;
  }
  c.count += int64_t(steps);
  const double grid = c.base_ns + double(c.count) * c.period_ns;
  c.mean_error_ns += (t - grid - c.mean_error_ns) * MEAN_WEIGHT;
  if (std::fabs(c.mean_error_ns) > REFIT_NS) {
    // The step is off (a reported rate that is not the real one) or the phase moved: correct
    // both from the drift since the fit began.
    if (c.count >= 8) c.period_ns += c.mean_error_ns / double(c.count);
    c.base_ns = grid + c.mean_error_ns;
    c.count = 0;
    c.mean_error_ns = 0;
    return int64_t(std::llround(c.base_ns));
  }
  return int64_t(std::llround(grid));
}

int64_t refresh_clock_next(const RefreshClock& c) {
  return int64_t(std::llround(c.base_ns + double(c.count + 1) * c.period_ns));
}

int64_t choose_frame(int64_t refresh_ns, int64_t epoch_ns, int64_t newest, int64_t last_shown) {
  int64_t k = retrace_covering(refresh_ns - PACING_MARGIN_NS, epoch_ns);
  if (k > newest) k = newest;
  if (k < last_shown) k = last_shown;
  return k;
}

PacingStats pacing_stats(const std::vector<FrameLogLine>& log) {
  PacingStats s;
  s.refreshes = int64_t(log.size());
  if (log.empty()) return s;
  int64_t first = log.front().shown, last = log.front().shown;
  for (const FrameLogLine& l : log) {
    first = std::min(first, l.shown);
    last = std::max(last, l.shown);
  }
  s.frames = last - first + 1;
  std::vector<bool> seen(size_t(s.frames), false);
  int64_t repeats = 0;
  size_t since = 0;   // the refresh at which the frame on screen first showed
  for (size_t i = 0; i < log.size(); ++i) {
    seen[size_t(log[i].shown - first)] = true;
    if (i == 0) continue;
    const FrameLogLine& a = log[i - 1];
    const FrameLogLine& b = log[i];
    if (b.shown == a.shown && a.newest > a.shown) ++repeats;
    s.largest_step = std::max(s.largest_step, b.shown - a.shown);
    if (b.shown != a.shown) {
      s.longest_shown_ms = std::max(s.longest_shown_ms, double(b.time_us - log[since].time_us) / 1000.0);
      since = i;
    }
  }
  int64_t never = 0;
  for (bool v : seen) never += !v;
  s.never_shown_per_1000 = 1000.0 * double(never) / double(s.frames);
  s.repeated_per_1000 = 1000.0 * double(repeats) / double(s.frames);
  return s;
}

bool read_frame_log(const std::string& path, std::vector<FrameLogLine>& log, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the frame log \"" + path + "\"";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    FrameLogLine l{};
    std::string rest;
    if (!(fields >> l.time_us >> l.shown >> l.newest) || (fields >> rest)) {
      error = path + ":" + std::to_string(number) + ": expected TIME_US SHOWN NEWEST";
      return false;
    }
    log.push_back(l);
  }
  return true;
}
