// The entry point: the command line, then the demonstration in a window or headless.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/capture_args.h"
#include "demo/command_line.h"
#include "demo/data_search.h"
#include "demo/demo.h"
#include "demo/man_page.h"
#include "demo/music.h"
#include "demo/option_table.h"
#include "demo/output_paths.h"
#include "demo/settings.h"
#include "demo/song_timeline.h"
#include "machine/av_offset.h"
#include "capture/capture.h"
#include "capture/capture_progress.h"
#include "base/console.h"
#include "base/system.h"
#include "machine/trace.h"
#include "machine/vclock.h"
#include "machine/program_end.h"
#include "machine/viewer.h"
#include "window/window.h"
#include "player/player.h"
#include "player/replay.h"
#include "render3d/geometry_ahead.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"
#include "scenes/play_range.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "machine/hud.h"

namespace {

bool key_one_due = false;   // --keys puts the key "1" (the title's jump ahead) into the queue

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
      if (code == KEY_ONE) key_one_due = true;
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

SongTimeline song;   // read before the run, for the checks, the window's time and the capture's bar

double capture_done() { return part_done(song, play_start, play_end, stage.music_position, stage.music_row); }

// The song's timeline, from where the data will be read: the start and end points against it,
// the window's time and bar, the capture's progress. An unreadable song is reported by the run
// itself.
bool check_play_range_against_song(const std::string& song_folder, const CommandLineValues& v, std::string& error) {
  HudSong hud_song;
  hud_song.end_position = LAST_SCENE_END_POSITION;
  hud_song.end_row = LAST_SCENE_END_ROW;
  if (!read_song_timeline((song_folder + "/vastsong.xm").c_str(), song)) {
    hud_set_song(hud_song);
    return true;
  }
  if (!check_play_range(song, play_start, play_end, error)) {
    // A time past the song may be an old "POS:ROW": say how that is written now.
    if (error.find(" past the end of the song") != std::string::npos)
      error += old_position_hint(error.rfind("--start", 0) == 0 ? v.start_text : v.end_text);
    return false;
  }
  give_fast_forward_the_song(song);
  hud_song.rows_per_position = song.rows_per_position;
  hud_song.seconds_per_row = song.seconds_per_row;
  hud_set_song(hud_song);
  capture_part_done = capture_done;
  return true;
}

// Output paths are checked before anything is printed, opened or started; each output option
// is one row. No output may replace what the run reads (the settings file only --save-settings).
bool check_outputs(CommandLineValues& v, const std::string& song_folder, std::string& error) {
  const std::string settings_file = settings_path(), no_path;
  const std::vector<OutputPath> output_paths{
      {"--trace", &v.trace_path, OutputKind::file},
      {"--dump-frames", &v.dump_path, OutputKind::file},
      {"--video", &v.video_path, OutputKind::file},
      {"--wav", &player_options.wav_path, OutputKind::file},
      {"--png-dir", &v.png_dir, OutputKind::folder},
      {"--frame-log", &v.window.frame_log, OutputKind::file},
      {"--screenshot-dir", &v.screenshot_dir, OutputKind::folder},
      {"--save-settings", v.save_settings ? &settings_file : &no_path, OutputKind::file_in_new_folder},
  };
  if (v.save_settings && settings_file.empty()) {
    error = "--save-settings: no settings folder (neither XDG_CONFIG_HOME nor HOME is set)";
    return false;
  }
  std::vector<InputPath> inputs{{"the song being played", song_folder + "/vastsong.xm"},
                                {"the archive being played", song_folder + "/vastel.dat"}};
  std::error_code no_settings;
  if (!headless && !settings_file.empty() && std::filesystem::exists(settings_file, no_settings))
    inputs.push_back({"the settings file being read", settings_file, "--save-settings"});
  if (!v.replay_path.empty()) inputs.push_back({"the trace --replay reads", v.replay_path});
  error = check_output_paths(output_paths, inputs);
  return error.empty();
}

// Every check of the command line (and of the settings file it leads to), in the order the
// messages come: false with the message; the caller ends with status 2.
bool check_command_line(const CLI::App& app, CommandLineValues& v, CaptureOptions& capture, std::string& error) {
  SpanVariant variant{};
  if (!parse_span_variant(v.simd.c_str(), variant) || !set_span_variant(variant)) {
    error = "--simd " + v.simd + ": this processor lacks it";
    return false;
  }
  int offset_ms = 0;
  if (!parse_audio_buffer(v.audio_buffer, player_options.audio_buffer, error) ||
      !parse_av_offset(v.av_offset, offset_ms, error))
    return false;
  set_av_offset_ms(offset_ms);
  if (!v.keys.empty() && !parse_keys(v.keys, error)) return false;
  if (headless && !v.window.frame_log.empty()) {
    error = "--frame-log records a window's refreshes; it has no use with --headless";
    return false;
  }
  if (!v.replay_path.empty()) {
    if (!v.trace_path.empty() || !v.dump_path.empty() || !v.video_path.empty() || !v.png_dir.empty() ||
        !player_options.wav_path.empty() || !v.keys.empty() || !v.start_text.empty() || !v.end_text.empty() ||
        v.save_settings) {
      error = "--replay takes only --data beside it";
      return false;
    }
    if (!replay_start(v.replay_path, SCENE_COUNT, error)) return false;
    headless = true;
    replay_play_range(v.start_text, v.end_text);
  }
  // A bad settings file or line is reported and left out: only the command line stops the run.
  if (!headless)
    for (const std::string& problem :
         read_settings(settings_path(), [&](const std::string& key) { return app.count("--" + key) > 0; }))
      console_error(problem);
  // The same for a screenshot folder of the file's that is not there (the command line's own is
  // checked with the other outputs).
  if (!headless && app.count("--screenshot-dir") == 0 && !v.screenshot_dir.empty()) {
    const std::string why = check_output_paths({{"screenshot-dir", &v.screenshot_dir, OutputKind::folder}});
    if (!why.empty()) {
      console_error(settings_path() + ": " + why + "; the setting is ignored");
      v.screenshot_dir.clear();
    }
  }
  viewer_set_volume(v.volume);
  WindowOptions& window = v.window;
  window.scale = v.video_scale;
  parse_scaling(v.scaling, window.scaling);
  window.pacing = v.pacing == "retrace" ? Pacing::retrace : Pacing::monitor;
  window.vsync = v.vsync == "on"         ? Vsync::on
                 : v.vsync == "off"      ? Vsync::off
                 : v.vsync == "adaptive" ? Vsync::adaptive
                                         : Vsync::automatic;
  window.frame_log = absolute(window.frame_log);
  window.screenshot_dir =
      v.screenshot_dir.empty() ? std::filesystem::current_path().string() : absolute(v.screenshot_dir);
  if (!v.start_text.empty() && !parse_play_point(v.start_text, play_start, error)) {
    error = "--start: " + error;
    return false;
  }
  if (!v.end_text.empty() && !parse_play_point(v.end_text, play_end, error)) {
    error = "--end: " + error;
    return false;
  }
  if (!headless && (!v.video_path.empty() || !v.png_dir.empty() || !player_options.wav_path.empty())) {
    error = "--video, --png-dir and --wav record a --headless run";
    return false;
  }
  std::string song_folder = v.data_dir;
  if (song_folder.empty()) {
    const DataSearch found = find_data_here();
    song_folder = found.current || found.folder.empty() ? "." : found.folder;
  }
  if (!check_play_range_against_song(song_folder, v, error)) return false;
  const std::vector<std::string> video_extensions{".mp4", ".mkv", ".avi"};
  if (!v.video_path.empty() && !has_extension(v.video_path, video_extensions)) {
    error = "--video " + v.video_path + ": the file name must end in .mp4, .mkv or .avi";
    return false;
  }
  // Every path of the command line is taken relative to where the program was started.
  capture.video_path = absolute(v.video_path);
  capture.png_dir = absolute(v.png_dir);
  capture.scale = v.video_scale;
  capture.aspect = v.aspect;
  capture.audio_rate = player_options.rate;
  v.capture.scale_given = app.count("--scale") > 0;
  v.capture.setup = player_options.setup;
  if (!apply_capture_args(v.capture, capture, error)) return false;
  // A recording's speed is ffmpeg's: unless told, the frame work keeps off the cores it takes.
  if (!v.video_path.empty() && app.count("--threads") == 0) v.threads = capture_frame_threads(capture, v.threads);
  player_options.for_video = !v.video_path.empty();
  // Headless, the only jump is the title's on the key "1", which only --keys or a replay brings.
  player_options.jumps_possible = !headless || key_one_due || !v.replay_path.empty();
  return check_outputs(v, song_folder, error);
}

// The checked command line: its outputs opened, then the run, headless or in the window.
int run(const CommandLineValues& v, const CaptureOptions& capture) {
  std::string error;
  if (v.save_settings) {
    const std::string settings_file = settings_path();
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
  if (!v.trace_path.empty() && !trace_open(v.trace_path.c_str())) {
    console_error("cannot write the trace \"" + v.trace_path + "\"");
    return 2;
  }
  if (!v.dump_path.empty() && !dump_frames_open(v.dump_path.c_str())) {
    console_error("cannot write the frame dump \"" + v.dump_path + "\"");
    return 2;
  }
  // A run with a start or an end point says so on the trace's first line, so that its replay
  // plays the same part.
  if (play_start.set || play_end.set)
    trace_line("A %s %s", v.start_text.empty() ? "-" : v.start_text.c_str(),
               v.end_text.empty() ? "-" : v.end_text.c_str());
  // The paths are fine by now: what fails here is the platform (no ffmpeg, or it cannot start).
  if ((!v.video_path.empty() || !v.png_dir.empty()) && !capture_start(capture, error)) {
    console_error(error);
    return 1;
  }
  if (v.data_dir.empty()) select_data_folder();
  else hud_set_data_folder(absolute(v.data_dir));
  if (!v.data_dir.empty() && !change_folder(v.data_dir)) {
    console_error("cannot change to the data folder \"" + v.data_dir + "\"");
    return 2;
  }
  hint_missing_data_at_end();
  // With two threads or more, one works out the next frame's geometry ahead; with three another
  // draws bands of the next frame's faces beside it, with four two do, with five or more a fourth
  // takes part of its sort; the others share the frame's batches with the flow.
  const int ahead = std::clamp(v.threads - 1, 0, 4);
  geometry_ahead_start(ahead);
  pool_start(v.threads - ahead);
  if (headless) flow();
  // The sound set-up runs in the terminal before the window opens; Ctrl+C ends the program.
  if (player_options.setup) {
    const bool chosen = player_setup_dialog();
    if (close_requested.load()) return 255;
    if (chosen) offer_to_save_settings();
    player_options.setup = false;
  }
  return run_window(v.window, flow);
}

}  // namespace

int main(int argc, char** argv) {
  console_keep_standard_descriptors();
  CLI::App app{"retrace: the demonstration on today's desktop.\n"
               "With no options it plays in a window with sound; --version names the data folder.\n"
               "Exit status: 0 played to the end or --end reached, 255 ended early (Esc, window closed, Ctrl+C)\n"
               "or failed while running, 2 a bad command line, 1 no display, no audio device\n"
               "list or no ffmpeg for --video."};
  app.option_defaults()->always_capture_default();
  app.set_version_flag("--version", [] {
    data_search = find_data_here();
    return std::string("retrace ") + RETRACE_VERSION + "\n" + data_search_summary(data_search);
  });
  add_man_flag(app, retrace_man_page, RETRACE_VERSION);
  CommandLineValues values;
  const std::vector<OptionRow> options = option_table(values);
  add_options(app, options);
  app.footer(retrace_help_footer(app));
  if (const int status = parse_command_line(app, argc, argv, "retrace"); status >= 0) return status;

  parse_interpolation(values.interpolation, player_options.interpolation);
  if (values.list_devices) return player_list_devices();
  settings_table = settings_rows(options);
  CaptureOptions capture;
  if (std::string error; !check_command_line(app, values, capture, error)) {
    console_error(error);
    return 2;
  }
  return run(values, capture);
}
