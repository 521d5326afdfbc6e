// The entry point: the command line, then the demonstration in a window or headless.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/data_search.h"
#include "demo/demo.h"
#include "demo/man_page.h"
#include "demo/settings.h"
#include "demo/song_timeline.h"
#include "display/capture.h"
#include "display/console.h"
#include "display/trace.h"
#include "display/vclock.h"
#include "display/program_end.h"
#include "display/viewer.h"
#include "display/window.h"
#include "player/player.h"
#include "scenes/play_range.h"

namespace {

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
      const int64_t at_ns = parse_seconds_ns(item.substr(at + 1));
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

// --help: the window's keys and the exit statuses after the options.
constexpr const char* HELP_FOOTER =
    "Keys in the window:\n"
    "  Esc                 end the demonstration (status 255)\n"
    "  1                   during the opening title: jump ahead to the closing part\n"
    "  Space, Pause        pause and resume\n"
    "  Left/Right, PageUp/PageDown  previous/next scene; Home: the beginning\n"
    "  Up/Down, +/-        volume in steps of 10; M mutes and unmutes\n"
    "  F1                  heads-up line and timeline;  F11, Alt+Enter: full screen;  F12: screenshot\n"
    "Settings: fullscreen, scale, integer-scaling, border, audio-device, rate, interpolation and\n"
    "volume are read from $XDG_CONFIG_HOME/retrace/retrace.ini (window runs only) when it exists;\n"
    "--save-settings or --setup write it.\n"
    "Exit status: 0 finished or --end reached, 255 ended early or failed, 2 bad command line or\n"
    "settings file, 105 to 109 an unknown option or a value out of range, 1 no window could be opened.";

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
  app.option_defaults()->always_capture_default();
  app.footer(HELP_FOOTER);

  std::string trace_path, dump_path, keys, video_path, png_dir, data_dir, interpolation = "spline";
  WindowOptions window;
  bool list_devices = false, aspect = false;
  int video_scale = 3;
  app.add_flag("--headless", headless, "Run without window or sound device, on a virtual clock");
  app.add_option("--trace", trace_path, "Write one line per display/music event to FILE")->type_name("FILE");
  app.add_option("--dump-frames", dump_path, "Append every presented frame and its colour table to FILE")->type_name("FILE");
  app.add_option("--keys", keys, "Key codes at times: CODE@SECONDS[,CODE@SECONDS...] (27 Esc, 49 \"1\")")->type_name("LIST");
  app.add_option("--video", video_path, "Headless: record to FILE (.mp4 H.264+AAC, .mkv FFV1+FLAC)")->type_name("FILE");
  app.add_option("--png-dir", png_dir, "Headless: write every video frame as a PNG into DIR")->type_name("DIR");
  app.add_option("--wav", player_options.wav_path, "Headless: write the rendered music to FILE")->type_name("FILE");
  app.add_option("--scale", video_scale, "Window size / video frame size as a multiple of 320x200")
      ->check(CLI::Range(1, 16));
  app.add_flag("--aspect", aspect, "Video: stretch frames to 4:3");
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
  // The viewer: start and end points, volume, remembered settings.
  std::string start_text, end_text;
  int volume = 100;
  bool save_settings = false;
  app.add_option("--start", start_text, "Start at WHEN: POS:ROW of the music (15:0) or seconds with s (75.25s)")
      ->type_name("WHEN");
  app.add_option("--end", end_text, "End at WHEN (status 0, no farewell)")->type_name("WHEN");
  app.add_option("--volume", volume, "Output volume, 0..100 (never the WAV or a capture)")->check(CLI::Range(0, 100));
  app.add_flag("--save-settings", save_settings, "Save this command line's settings in $XDG_CONFIG_HOME/retrace/retrace.ini");
  CLI11_PARSE(app, argc, argv);

  player_options.interpolation = interpolation == "nearest" ? 0 : interpolation == "linear" ? 1 : 2;
  // The remembered settings: one row per key, the long option without "--".
  settings_table = {
      flag_setting("fullscreen", window.fullscreen),
      int_setting("scale", video_scale, 1, 16),
      flag_setting("integer-scaling", window.integer_scaling),
      flag_setting("border", window.border),
      text_setting("audio-device", player_options.audio_device),
      int_setting("rate", player_options.rate, 8000, 48000),
      choice_setting("interpolation", player_options.interpolation, {"nearest", "linear", "spline"}),
      int_setting("volume", volume, 0, 100),
  };
  std::string settings_error;
  if (!headless &&
      !read_settings(settings_path(), [&](const std::string& key) { return app.count("--" + key) > 0; },
                     settings_error)) {
    std::fprintf(stderr, "retrace: %s\n", settings_error.c_str());
    return 2;
  }
  if (save_settings) {
    if (!write_settings(settings_path(), settings_error)) {
      std::fprintf(stderr, "retrace: %s\n", settings_error.c_str());
      return 2;
    }
    std::fprintf(stderr, "retrace: settings saved in %s\n", settings_path().c_str());
  }
  viewer_set_volume(volume);
  window.scale = video_scale;
  if ((!start_text.empty() && !parse_play_point(start_text, play_start, settings_error)) ||
      (!end_text.empty() && !parse_play_point(end_text, play_end, settings_error))) {
    std::fprintf(stderr, "retrace: --%s: %s\n", play_start.set || start_text.empty() ? "end" : "start",
                 settings_error.c_str());
    return 2;
  }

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
  // The song's timeline, from where the data will be read: the start and end points against it,
  // the window's time and bar. An unreadable song is reported by the run itself.
  std::string song_folder = data_dir;
  if (song_folder.empty()) {
    const DataSearch found = find_data_here();
    song_folder = found.current || found.folder.empty() ? "." : found.folder;
  }
  SongTimeline song;
  if (read_song_timeline((song_folder + "/vastsong.xm").c_str(), song)) {
    if (!check_play_range(song, play_start, play_end, error)) {
      std::fprintf(stderr, "retrace: %s\n", error.c_str());
      return 2;
    }
    hud_set_song(song.rows_per_position, song.seconds_per_row);
  }
  // Every path of the command line is taken relative to where the program was started.
  CaptureOptions capture;
  capture.video_path = absolute(video_path);
  capture.png_dir = absolute(png_dir);
  capture.scale = video_scale;
  capture.aspect = aspect;
  player_options.wav_path = absolute(player_options.wav_path);
  if (!video_path.empty() && player_options.wav_path.empty()) {
    player_options.wav_path = capture.video_path + ".audio.part.wav";
    capture.wav_is_temporary = true;
  }
  capture.wav_path = player_options.wav_path;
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
