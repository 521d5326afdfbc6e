/*
 * Checks the recording options in order and copies the good ones into the capture options,
 * stopping at the first problem with its message. The combination checks lean on o.video_path and
 * o.png_dir, which the caller must have filled in before. Text values left empty keep what o
 * already holds. On false, o may be partly changed.
 */
#include "demo/capture_args.h"

#include <algorithm>
#include <array>

namespace {

// A whole decimal number in [low, high]; false for anything else.
bool parse_int(const std::string& text, int low, int high, int& value) {
  // Six digits at most keep std::stoi in range, and the digit test lets no sign or space through;
  // "007" is still 7.
  if (text.empty() || text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // Stored before the range test, so value changes even when a number is refused for its range.
  value = std::stoi(text);
  return value >= low && value <= high;
}

constexpr std::array<const char*, 10> H264_PRESETS{"ultrafast", "superfast", "veryfast", "faster", "fast",
                                                   "medium",    "slow",      "slower",   "veryslow", "placebo"};

}  // namespace

bool apply_capture_args(const CaptureArgs& a, CaptureOptions& o, std::string& error) {
  const bool recording = !o.video_path.empty() || !o.png_dir.empty();
  if (!recording && (!a.height.empty() || a.pad || !a.fps.empty())) {
    error = "--height, --pad and --fps shape a recording: they need --video or --png-dir";
    return false;
  }
  if (a.setup && !o.video_path.empty()) {
    // ffmpeg is told the mixing rate before the terminal dialog could change it.
    error = "--setup and --video do not go together: a video's music is set by --rate and --interpolation";
    return false;
  }
  if (!a.height.empty()) {
    if (a.scale_given) {
      error = "--height and --scale both set the frame size: give one of them";
      return false;
    }
    if (!parse_int(a.height, 200, 4320, o.height) || o.height % 2 != 0) {
      error = "--height: an even number of lines from 200 to 4320, not \"" + a.height + "\"";
      return false;
    }
  }
  // With --png-dir given as well, the height still serves its frames, so a .avi beside them is
  // accepted.
  if (!a.height.empty() && o.png_dir.empty() && video_format_of(o.video_path) == VideoFormat::avi) {
    error = "--height shapes a .mp4 or .mkv video and the frames of --png-dir: a .avi is always 320x200";
    return false;
  }
  if (a.pad && a.height.empty()) {
    error = "--pad makes a 16:9 frame of --height lines: it needs --height";
    return false;
  }
  // Unlike the text values, pad is written whether given or not, so false replaces an earlier
  // true.
  o.pad = a.pad;
  if (!a.fps.empty()) {
    // Parsed into a local so that o.rate changes only for an accepted value: "50" becomes
    // FrameRate{50, 1}.
    int fps = 0;
    if (!parse_int(a.fps, 1, 1000, fps) || (fps != 60 && fps != 50 && fps != 30)) {
      error = "--fps: 60, 50 or 30, not \"" + a.fps + "\" (without it a frame every retrace, about 70.086 a second)";
      return false;
    }
    o.rate = FrameRate{fps, 1};
  }
  if ((!a.crf.empty() || !a.preset.empty()) && video_format_of(o.video_path) != VideoFormat::mp4) {
    error = "--crf and --preset set the H.264 encoder of a .mp4 video";
    return false;
  }
  if (!a.crf.empty() && !parse_int(a.crf, 0, 51, o.crf)) {
    error = "--crf: a whole number from 0 (lossless) to 51, not \"" + a.crf + "\"";
    return false;
  }
  if (!a.preset.empty()) {
    // The names are compared as text, case included: "Fast" is refused.
    if (std::find_if(H264_PRESETS.begin(), H264_PRESETS.end(), [&](const char* p) { return a.preset == p; }) ==
        H264_PRESETS.end()) {
      error = "--preset: one of ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, "
              "placebo, not \"" + a.preset + "\"";
      return false;
    }
    o.preset = a.preset;
  }
  return true;
}
