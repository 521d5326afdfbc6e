// Which retrace's frame a monitor refresh shows. The retrace clock and the monitor's refresh run
// at unrelated rates; the frame is chosen from the refresh's own (smoothed) timestamp, so that
// frames the monitor cannot show are dropped at evenly spaced places and no frame is shown again
// while a newer one was already there at the refresh before. No SDL here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Retrace k starts at epoch + k*p (rounded up to a whole nanosecond).
int64_t retrace_start_ns(int64_t k, int64_t epoch_ns);
// The retrace whose interval [start(k), start(k+1)) holds t.
int64_t retrace_covering(int64_t t_ns, int64_t epoch_ns);

// The monitor's refresh times smoothed onto an even grid. Measured times jitter (the moment a
// present returns, a timer's wake-up); the grid keeps a fixed step and moves its phase or step
// only when the measured times have drifted away from it on average.
struct RefreshClock {
  double period_ns = 1e9 / 60;   // the refresh period; starts at the reported rate
  double base_ns = 0;            // grid time of refresh 0 of the current fit
  int64_t count = -1;            // refreshes since base (-1: none yet)
  double mean_error_ns = 0;      // running mean of measured minus grid time
};
// Registers a refresh measured at this time; returns its time on the grid.
int64_t refresh_clock_tick(RefreshClock& clock, int64_t measured_ns);
// The grid time of the refresh after the last one registered.
int64_t refresh_clock_next(const RefreshClock& clock);

// How long before a refresh's time a frame must have begun to be chosen for it: frames are
// copied to screen at their retrace's start, and the choice is made at about the refresh's time.
inline constexpr int64_t PACING_MARGIN_NS = 1000000;

// The frame a refresh at (grid) time refresh_ns shows: the retrace covering refresh_ns minus
// the margin, but not newer than the newest frame there is and never older than the last shown
// (last_shown -1: none yet).
int64_t choose_frame(int64_t refresh_ns, int64_t epoch_ns, int64_t newest, int64_t last_shown);

// --- The frame log: one line per refresh, "TIME_US SHOWN NEWEST" ---
struct FrameLogLine {
  int64_t time_us;   // the refresh's time on the steady clock
  int64_t shown;     // retrace number of the frame shown
  int64_t newest;    // retrace number of the newest frame there was
};
struct PacingStats {
  int64_t refreshes = 0;
  int64_t frames = 0;              // retrace numbers from the first shown to the last shown
  double never_shown_per_1000 = 0; // of those frames, never shown
  double repeated_per_1000 = 0;    // refreshes (per 1000 frames) repeating the frame before
                                   // although a newer one was there at that refresh already
  int64_t largest_step = 0;        // largest jump in retrace numbers between two refreshes
  double longest_shown_ms = 0;     // longest time one frame stayed on screen
};
PacingStats pacing_stats(const std::vector<FrameLogLine>& log);
// Reads a frame log; false (with a message) when the file cannot be read or a line is malformed.
bool read_frame_log(const std::string& path, std::vector<FrameLogLine>& log, std::string& error);
