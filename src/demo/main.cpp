// The entry point: the command line, then the demonstration in a window or headless.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/capture_args.h"
#include "demo/data_search.h"
#include "demo/demo.h"
#include "demo/man_page.h"
#include "display/capture.h"
#include "display/console.h"
#include "display/trace.h"
#include "display/vclock.h"
#include "display/program_end.h"
#include "display/window.h"
#include "player/player.h"

namespace {

// Decimal seconds ("2", "0.5", "12.000125") as exact nanoseconds; -1 if not such a number.
int64_t parse_seconds(const std::string& text) {
  int64_t whole = 0, fraction = 0;
  int digits = 0, fraction_digits = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9' && !point) {
      if (++digits > 7) return -1;   // at most 9999999 s
      whole = whole * 10 + (c - '0');
    } else if (c >= '0' && c <= '9') {
      if (++fraction_digits > 9) return -1;
      fraction = fraction * 10 + (c - '0');
    } else {
      return -1;
    }
  }
  if (digits + fraction_digits == 0) return -1;
  for (int i = fraction_digits; i < 9; ++i) fraction *= 10;
  return whole * 1000000000 + fraction;
}

// "CODE@SECONDS[,CODE@SECONDS...]": key codes put into the keyboard queue at virtual times.
bool parse_keys(const std::string& text, std::string& error) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(start, end - start);
    const size_t at = item.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == item.size()) {
      error = "--keys: expected CODE@SECONDS, got \"" + item + "\"";
      return false;
    }
    try {
      size_t used = 0;
      const int code = std::stoi(item.substr(0, at), &used, 10);
      if (used != at || code < 0 || code > 255) throw std::invalid_argument("code");
      const int64_t at_ns = parse_seconds(item.substr(at + 1));
      if (at_ns < 0) throw std::invalid_argument("time");
      vclock_add_key(code, at_ns);
    } catch (const std::exception&) {
      error = "--keys: bad entry \"" + item + "\" (code 0..255, seconds >= 0 with at most 9 decimals)";
      return false;
    }
    start = end + 1;
  }
  return true;
}

std::string absolute(const std::string& path) {
  return path.empty() ? path : std::filesystem::absolute(path).string();
}

void flow() {
  run_demo();
  end_program(0);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"retrace: the demonstration, as it was, on today's desktop.\n"
               "With no options it plays in a window with sound; --version names the data folder."};
  app.set_version_flag("--version", [] {
    data_search = find_data_here();
    return std::string("retrace ") + RETRACE_VERSION + "\n" + data_search_summary(data_search);
  });
  add_man_flag(app, retrace_man_page, RETRACE_VERSION);

  std::string trace_path, dump_path, keys, video_path, png_dir, data_dir, interpolation = "spline";
  WindowOptions window;
  bool list_devices = false, aspect = false;
  int video_scale = 3;
  app.add_flag("--headless", headless, "Run without window or sound device, on a virtual clock");
  app.add_option("--trace", trace_path, "Write one line per display/music event to FILE")->type_name("FILE");
  app.add_option("--dump-frames", dump_path, "Append every presented frame and its colour table to FILE")->type_name("FILE");
  app.add_option("--keys", keys, "Key codes at times: CODE@SECONDS[,CODE@SECONDS...] (27 Esc, 49 \"1\")")->type_name("LIST");
  app.add_option("--video", video_path, "Headless: record to FILE (.mp4 H.264+AAC, .mkv FFV1+FLAC, .avi ZMBV+PCM)")
      ->type_name("FILE");
  app.add_option("--png-dir", png_dir, "Headless: write every video frame as a PNG into DIR")->type_name("DIR");
  app.add_option("--wav", player_options.wav_path, "Headless: write the rendered music to FILE")->type_name("FILE");
  app.add_option("--scale", video_scale, "Window size / video frame size as a multiple of 320x200")
      ->check(CLI::Range(1, 16));
  app.add_flag("--aspect", aspect, "Video: resample frames to 4:3 pixels instead of flagging the 4:3 aspect");
  CaptureArgs capture_args;
  app.add_option("--height", capture_args.height,
                 "Video: frame size the largest whole multiple of 320x200 that fits H lines (not with --scale)")
      ->type_name("H");
  app.add_flag("--pad", capture_args.pad, "Video: with --height, pad the frame with black to H lines");
  app.add_option("--fps", capture_args.fps, "Video: 60, 50 or 30 frames a second (default: every retrace, 70.086)")
      ->type_name("N");
  app.add_option("--crf", capture_args.crf, "Video: H.264 quality of a .mp4, 0 (lossless) to 51 (default 16)")
      ->type_name("N");
  app.add_option("--preset", capture_args.preset, "Video: H.264 preset of a .mp4 (default veryfast)")->type_name("NAME");
  app.add_flag("--fullscreen", window.fullscreen, "Start in full screen (Alt+Enter or F11 toggles)");
  app.add_flag("--integer-scaling", window.integer_scaling, "Scale the picture by whole multiples only");
  app.add_flag("--border", window.border, "Paint the border in colour 0, as the VGA overscan shows it");
  app.add_flag("--screenshot-aspect", window.screenshot_aspect, "F12 screenshots enlarged to 4:3");
  app.add_option("--audio-device", player_options.audio_device, "Play through this audio device")->type_name("NAME");
  app.add_flag("--list-audio-devices", list_devices, "List the audio output devices and exit");
  app.add_option("--rate", player_options.rate, "Mixing rate in Hz")->check(CLI::Range(8000, 48000));
  app.add_option("--interpolation", interpolation, "Sample interpolation")
      ->check(CLI::IsMember({"nearest", "linear", "spline"}));
  app.add_flag("--no-sound", player_options.no_sound, "Play silently, on the system clock");
  app.add_flag("--setup", player_options.setup, "Choose the sound settings in the terminal first");
  app.add_option("--data", data_dir, "Read vastsong.xm and vastel.dat from DIR")->type_name("DIR");
  app.add_flag("--cp437", console_cp437, "Console text as raw code page 437 bytes");
  CLI11_PARSE(app, argc, argv);

  player_options.interpolation = interpolation == "nearest" ? 0 : interpolation == "linear" ? 1 : 2;
  window.scale = video_scale;

  if (list_devices) return player_list_devices();
  std::string error;
  if (!keys.empty() && !parse_keys(keys, error)) {
    std::fprintf(stderr, "retrace: %s\n", error.c_str());
    return 2;
  }
  if (!headless && (!video_path.empty() || !png_dir.empty() || !player_options.wav_path.empty())) {
    std::fprintf(stderr, "retrace: --video, --png-dir and --wav record a --headless run\n");
    return 2;
  }
  // Every path of the command line is taken relative to where the program was started.
  CaptureOptions capture;
  capture.video_path = absolute(video_path);
  capture.png_dir = absolute(png_dir);
  capture.scale = video_scale;
  capture.aspect = aspect;
  capture.audio_rate = player_options.rate;
  capture_args.scale_given = app.count("--scale") > 0;
  capture_args.setup = player_options.setup;
  if (!apply_capture_args(capture_args, capture, error)) {
    std::fprintf(stderr, "retrace: %s\n", error.c_str());
    return 2;
  }
  player_options.wav_path = absolute(player_options.wav_path);
  if (!trace_path.empty() && !trace_open(trace_path.c_str())) {
    std::fprintf(stderr, "retrace: cannot write the trace \"%s\"\n", trace_path.c_str());
    return 2;
  }
  if (!dump_path.empty() && !dump_frames_open(dump_path.c_str())) {
    std::fprintf(stderr, "retrace: cannot write the frame dump \"%s\"\n", dump_path.c_str());
    return 2;
  }
  if ((!video_path.empty() || !png_dir.empty()) && !capture_start(capture, error)) {
    std::fprintf(stderr, "retrace: %s\n", error.c_str());
    return 2;
  }
  if (data_dir.empty()) select_data_folder();
  else hud_set_data_folder(absolute(data_dir));
  if (!data_dir.empty() && chdir(data_dir.c_str()) != 0) {
    std::fprintf(stderr, "retrace: cannot change to the data folder \"%s\"\n", data_dir.c_str());
    return 2;
  }
  if (headless) {
    close_on_interrupt_signals();
    flow();
  }
  return run_window(window, flow);
}
