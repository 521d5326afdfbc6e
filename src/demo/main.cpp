// The entry point: the command line, then the demonstration in a window or headless.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/capture_args.h"
#include "demo/command_line.h"
#include "demo/data_search.h"
#include "demo/demo.h"
#include "demo/man_page.h"
#include "demo/output_paths.h"
#include "demo/settings.h"
#include "demo/song_timeline.h"
#include "display/av_offset.h"
#include "display/capture.h"
#include "display/console.h"
#include "display/trace.h"
#include "display/vclock.h"
#include "display/program_end.h"
#include "display/viewer.h"
#include "display/window.h"
#include "player/player.h"
#include "player/replay.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"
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

// --help: the window's keys and the settings file after the options.
constexpr const char* HELP_FOOTER =
    "Keys in the window:\n"
    "  Esc                 end the demonstration (status 255)\n"
    "  1                   during the opening title: jump ahead to the closing part\n"
    "  Space, Pause        pause and resume\n"
    "  Left/Right, PageUp/PageDown  previous/next scene; Home: the beginning\n"
    "  Up/Down, +/-        volume in steps of 10; M mutes and unmutes\n"
    "  [ and ]             show the pictures 5 ms earlier / later (see --av-offset)\n"
    "  F1                  heads-up line and timeline;  F11, Alt+Enter: full screen;  F12: screenshot\n"
    "Settings: fullscreen, scale, integer-scaling, border, audio-device, rate, interpolation,\n"
    "audio-buffer, av-offset and volume are read from $XDG_CONFIG_HOME/retrace/retrace.ini\n"
    "(window runs only) when it exists; --save-settings or --setup write it.";

void flow() {
  run_demo();
  end_program(0);
}

}  // namespace

int main(int argc, char** argv) {
  console_keep_standard_descriptors();
  CLI::App app{"retrace: the demonstration on today's desktop.\n"
               "With no options it plays in a window with sound; --version names the data folder.\n"
               "Exit status: 0 played to the end or --end reached, 255 ended early (Esc, window closed, Ctrl+C)\n"
               "or failed while running, 2 a bad command line or settings file, 1 no display, no audio device\n"
               "list or no ffmpeg for --video."};
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", [] {
    data_search = find_data_here();
    return std::string("retrace ") + RETRACE_VERSION + "\n" + data_search_summary(data_search);
  });
  add_man_flag(app, retrace_man_page, RETRACE_VERSION);
  app.footer(HELP_FOOTER);

  std::string replay_path, trace_path, dump_path, keys, video_path, png_dir, data_dir, interpolation = "spline";
  WindowOptions window;
  bool list_devices = false, aspect = false;
  int video_scale = 3;
  app.add_flag("--headless", headless, "Run without window or sound device, on a virtual clock");
  app.add_option("--replay", replay_path,
                 "Replay a trace headless: its music status reads and sync commands drive the flow, and every "
                 "frame and palette upload is compared with it (exit 0 all matched, 1 a difference)")
      ->type_name("TRACE");
  app.add_option("--trace", trace_path, "Write one line per display/music event to FILE")->type_name("FILE");
  app.add_option("--dump-frames", dump_path, "Write every presented frame and its colour table to FILE (replaced, not appended)")->type_name("FILE");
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
  app.add_option("--crf", capture_args.crf, "Video: H.264 quality of a .mp4, 0 (lossless) to 51")
      ->type_name("N")->default_str(std::to_string(H264_DEFAULT_CRF));
  app.add_option("--preset", capture_args.preset, "Video: H.264 preset of a .mp4, ultrafast to placebo")
      ->type_name("NAME")->default_str(H264_DEFAULT_PRESET);
  app.add_flag("--fullscreen", window.fullscreen, "Start in full screen (Alt+Enter or F11 toggles)");
  app.add_flag("--integer-scaling", window.integer_scaling, "Scale the picture by whole multiples only");
  app.add_flag("--border", window.border, "Paint the border in colour 0, as the VGA overscan shows it");
  app.add_flag("--screenshot-aspect", window.screenshot_aspect, "F12 screenshots enlarged to 4:3");
  app.add_option("--audio-device", player_options.audio_device, "Play through this audio device (default: the system's default output)")->type_name("NAME");
  app.add_flag("--list-audio-devices", list_devices, "List the audio output devices and exit");
  app.add_option("--rate", player_options.rate, "Mixing rate in Hz")->check(CLI::Range(8000, 48000));
  app.add_option("--interpolation", interpolation, "Sample interpolation")
      ->check(CLI::IsMember({"nearest", "linear", "spline"}));
  app.add_flag("--no-sound", player_options.no_sound, "Play silently, on the system clock");
  // Audio latency: the output's buffer and the picture's offset from the sound. Both are read as
  // text and checked below, so that a bad value is a usage error like the others (status 2).
  std::string audio_buffer = "512", av_offset = "0";
  app.add_option("--audio-buffer", audio_buffer, "Audio output buffer in sample frames: 128..8192, a power of two")
      ->type_name("FRAMES")->default_str("512");
  app.add_option("--av-offset", av_offset, "Show the pictures MS later (negative: earlier) than the sound; -500..1000")
      ->type_name("MS")->default_str("0");
  app.add_flag("--setup", player_options.setup, "Choose the sound settings in the terminal first");
  app.add_option("--data", data_dir, "Read vastsong.xm and vastel.dat from DIR (default: the current folder, then the data folders)")->type_name("DIR");
  app.add_flag("--cp437", console_cp437, "Console text as raw code page 437 bytes");
  int threads = default_thread_count();
  std::string simd = span_variant_name(best_span_variant());
  app.add_option("--threads", threads, "Threads for the frame work (1 = one thread)")
      ->capture_default_str()
      ->check(CLI::Range(1, MAX_POOL_THREADS));
  app.add_option("--simd", simd, "Span loop: portable, avx2 or avx512 (default: the fastest the CPU has)")
      ->capture_default_str()
      ->check(CLI::IsMember({"portable", "avx2", "avx512"}));
  // Presentation in the window.
  std::string scaling = "sharp", pacing = "monitor", vsync, screenshot_dir;
  app.add_option("--scaling", scaling, "Enlarge sharp (whole factors, then a linear blend) or nearest")
      ->check(CLI::IsMember({"sharp", "nearest"}));
  app.add_flag("--crt", window.crt, "Darken every second line of the double scan (window 800+ lines high)");
  app.add_option("--pacing", pacing, "monitor: even frame choice per refresh; retrace: present at 70.086 Hz, vsync off")
      ->check(CLI::IsMember({"monitor", "retrace"}));
  app.add_option("--vsync", vsync, "Wait for the monitor's refresh: on, off or adaptive")
      ->check(CLI::IsMember({"on", "off", "adaptive"}));
  app.add_option("--frame-log", window.frame_log, "Write one line per monitor refresh to FILE")->type_name("FILE");
  app.add_option("--screenshot-dir", screenshot_dir, "F12 saves here (default: where the program was started)")
      ->type_name("DIR");
  // The viewer: start and end points, volume, remembered settings.
  std::string start_text, end_text;
  int volume = 100;
  bool save_settings = false;
  app.add_option("--start", start_text, "Start at WHEN: POS:ROW of the music (15:0) or seconds with s (75.25s)")
      ->type_name("WHEN");
  app.add_option("--end", end_text, "End at WHEN (status 0, no farewell)")->type_name("WHEN");
  app.add_option("--volume", volume, "Output volume, 0..100 (never the WAV or a capture)")->check(CLI::Range(0, 100));
  app.add_flag("--save-settings", save_settings, "Save this command line's settings in $XDG_CONFIG_HOME/retrace/retrace.ini");
  if (const int status = parse_command_line(app, argc, argv, "retrace"); status >= 0) return status;

  parse_interpolation(interpolation, player_options.interpolation);

  if (list_devices) return player_list_devices();
  SpanVariant variant{};
  if (!parse_span_variant(simd.c_str(), variant) || !set_span_variant(variant)) {
    console_error("--simd " + simd + ": this processor lacks it");
    return 2;
  }
  std::string error;
  int offset_ms = 0;
  if (!parse_audio_buffer(audio_buffer, player_options.audio_buffer, error) ||
      !parse_av_offset(av_offset, offset_ms, error)) {
    console_error(error);
    return 2;
  }
  set_av_offset_ms(offset_ms);
  if (!keys.empty() && !parse_keys(keys, error)) {
    console_error(error);
    return 2;
  }
  if (headless && !window.frame_log.empty()) {
    console_error("--frame-log records a window's refreshes; it has no use with --headless");
    return 2;
  }
  if (!replay_path.empty()) {
    if (!trace_path.empty() || !dump_path.empty() || !video_path.empty() || !png_dir.empty() ||
        !player_options.wav_path.empty() || !keys.empty() || !start_text.empty() || !end_text.empty() ||
        save_settings) {
      console_error("--replay takes only --data beside it");
      return 2;
    }
    if (!replay_start(replay_path, error)) {
      console_error(error);
      return 2;
    }
    headless = true;
    replay_play_range(start_text, end_text);
  }
  // The remembered settings: one row per key, the long option without "--".
  settings_table = {
      flag_setting("fullscreen", window.fullscreen),
      int_setting("scale", video_scale, 1, 16),
      flag_setting("integer-scaling", window.integer_scaling),
      flag_setting("border", window.border),
      text_setting("audio-device", player_options.audio_device),
      int_setting("rate", player_options.rate, 8000, 48000),
      choice_setting("interpolation", player_options.interpolation, {"nearest", "linear", "spline"}),
      {"audio-buffer", "a power of two " + std::to_string(MIN_AUDIO_BUFFER) + ".." + std::to_string(MAX_AUDIO_BUFFER),
       [](const std::string& v) {
         std::string unused;
         return parse_audio_buffer(v, player_options.audio_buffer, unused);
       },
       [] { return std::to_string(player_options.audio_buffer); }},
      {"av-offset", "whole milliseconds " + std::to_string(AV_OFFSET_MIN_MS) + ".." + std::to_string(AV_OFFSET_MAX_MS),
       [](const std::string& v) {
         std::string unused;
         int ms = 0;
         if (!parse_av_offset(v, ms, unused)) return false;
         set_av_offset_ms(ms);
         return true;
       },
       [] { return std::to_string(av_offset_ms()); }},
      int_setting("volume", volume, 0, 100),
      choice_text_setting("scaling", scaling, {"sharp", "nearest"}),
      flag_setting("crt", window.crt),
      choice_text_setting("pacing", pacing, {"monitor", "retrace"}),
      choice_text_setting("vsync", vsync, {"on", "off", "adaptive"}),
      text_setting("screenshot-dir", screenshot_dir),
  };
  if (!headless &&
      !read_settings(settings_path(), [&](const std::string& key) { return app.count("--" + key) > 0; }, error)) {
    console_error(error);
    return 2;
  }
  viewer_set_volume(volume);
  window.scale = video_scale;
  parse_scaling(scaling, window.scaling);
  window.pacing = pacing == "retrace" ? Pacing::retrace : Pacing::monitor;
  window.vsync = vsync == "on" ? Vsync::on : vsync == "off" ? Vsync::off : vsync == "adaptive" ? Vsync::adaptive
                                                                                               : Vsync::automatic;
  window.frame_log = absolute(window.frame_log);
  window.screenshot_dir = screenshot_dir.empty() ? std::filesystem::current_path().string() : absolute(screenshot_dir);
  if (!start_text.empty() && !parse_play_point(start_text, play_start, error)) {
    console_error("--start: " + error);
    return 2;
  }
  if (!end_text.empty() && !parse_play_point(end_text, play_end, error)) {
    console_error("--end: " + error);
    return 2;
  }
  if (!headless && (!video_path.empty() || !png_dir.empty() || !player_options.wav_path.empty())) {
    console_error("--video, --png-dir and --wav record a --headless run");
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
      console_error(error);
      return 2;
    }
    hud_set_song(song.rows_per_position, song.seconds_per_row);
  }
  // Output paths are checked before anything is printed, opened or started; each output option
  // is one row.
  const std::vector<std::string> video_extensions{".mp4", ".mkv", ".avi"};
  if (!video_path.empty() && !has_extension(video_path, video_extensions)) {
    console_error("--video " + video_path + ": the file name must end in .mp4, .mkv or .avi");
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
    console_error(error);
    return 2;
  }
  player_options.for_video = !video_path.empty();
  const std::string settings_file = settings_path(), no_path;
  const std::vector<OutputPath> output_paths{
      {"--trace", &trace_path, OutputKind::file},
      {"--dump-frames", &dump_path, OutputKind::file},
      {"--video", &video_path, OutputKind::file},
      {"--wav", &player_options.wav_path, OutputKind::file},
      {"--png-dir", &png_dir, OutputKind::folder},
      {"--frame-log", &window.frame_log, OutputKind::file},
      {"--screenshot-dir", &screenshot_dir, OutputKind::folder},
      {"--save-settings", save_settings ? &settings_file : &no_path, OutputKind::file_in_new_folder},
  };
  if (save_settings && settings_file.empty()) {
    console_error("--save-settings: no settings folder (neither XDG_CONFIG_HOME nor HOME is set)");
    return 2;
  }
  // What the run reads: no output may replace it (the settings file only by --save-settings).
  std::vector<InputPath> inputs{{"the song being played", song_folder + "/vastsong.xm"},
                                {"the archive being played", song_folder + "/vastel.dat"}};
  std::error_code no_settings;
  if (!headless && !settings_file.empty() && std::filesystem::exists(settings_file, no_settings))
    inputs.push_back({"the settings file being read", settings_file, "--save-settings"});
  if (!replay_path.empty()) inputs.push_back({"the trace --replay reads", replay_path});
  if (const std::string problem = check_output_paths(output_paths, inputs); !problem.empty()) {
    console_error(problem);
    return 2;
  }
  if (save_settings) {
    if (!write_settings(settings_file, error)) {
      console_error("--save-settings: " + error);
      return 2;
    }
    console_error("settings saved in " + settings_file);
  }
  player_options.wav_path = absolute(player_options.wav_path);
  // From the first output file on, SIGINT, SIGTERM and SIGHUP end the run through its clean
  // shutdown, which discards what is incomplete and gives the trace its E line.
  close_on_interrupt_signals();
  if (!trace_path.empty() && !trace_open(trace_path.c_str())) {
    console_error("cannot write the trace \"" + trace_path + "\"");
    return 2;
  }
  if (!dump_path.empty() && !dump_frames_open(dump_path.c_str())) {
    console_error("cannot write the frame dump \"" + dump_path + "\"");
    return 2;
  }
  // A run with a start or an end point says so on the trace's first line, so that its replay
  // plays the same part.
  if (play_start.set || play_end.set)
    trace_line("A %s %s", start_text.empty() ? "-" : start_text.c_str(), end_text.empty() ? "-" : end_text.c_str());
  // The paths are fine by now: what fails here is the platform (no ffmpeg, or it cannot start).
  if ((!video_path.empty() || !png_dir.empty()) && !capture_start(capture, error)) {
    console_error(error);
    return 1;
  }
  if (data_dir.empty()) select_data_folder();
  else hud_set_data_folder(absolute(data_dir));
  if (!data_dir.empty() && chdir(data_dir.c_str()) != 0) {
    console_error("cannot change to the data folder \"" + data_dir + "\"");
    return 2;
  }
  hint_missing_data_at_end();
  pool_start(threads);
  if (headless) flow();
  // The sound set-up runs in the terminal before the window opens; Ctrl+C ends the program.
  if (player_options.setup) {
    player_setup_dialog();
    if (close_requested.load()) return 255;
    player_options.setup = false;
  }
  return run_window(window, flow);
}
