/*
 * Describes the player's command-line options once, as rows, and puts the rows to two uses.
 * option_table builds them around pointers to the variables that hold the values; add_options
 * registers them with CLI11, which writes through those pointers while parsing; settings_rows
 * turns the remembered ones into entries for the settings file. The pointers lead into the
 * caller's CommandLineValues and into program-wide state such as player_options, so that record
 * must outlive the parsing.
 */
#include "demo/option_table.h"

#include "machine/av_offset.h"
#include "capture/capture.h"
#include "base/console.h"
#include "machine/vclock.h"
#include "player/player.h"
#include "render3d/spans.h"
#include "render3d/thread_pool.h"

namespace {

// These four names are the CLI11 groups and so the headings in --help. A row needs a non-empty
// group: an empty one would hide the option from the help and the manual page.
constexpr const char* RUN = "Running";
constexpr const char* RECORD = "Recording (headless)";
constexpr const char* WINDOW = "Window";
constexpr const char* SOUND = "Sound";

// Used for both the option's check and its setting, so the command line and the settings file
// accept the same words.
const std::vector<std::string> INTERPOLATIONS{"nearest", "linear", "spline"};

// A setting of its own, because the option's target is v.audio_buffer while the value in force is
// player_options.audio_buffer. The first function parses a text into that variable and reports
// success; the second writes the current value back as text.
Setting audio_buffer_setting() {
  return {"audio-buffer", "a power of two " + std::to_string(MIN_AUDIO_BUFFER) + ".." + std::to_string(MAX_AUDIO_BUFFER),
          [](const std::string& v) {
            // The parser wants somewhere to put its message; a setting reports just true or false,
            // so the text is dropped.
            std::string unused;
            return parse_audio_buffer(v, player_options.audio_buffer, unused);
          },
          [] { return std::to_string(player_options.audio_buffer); }};
}

Setting av_offset_setting() {
  return {"av-offset", "whole milliseconds " + std::to_string(AV_OFFSET_MIN_MS) + ".." + std::to_string(AV_OFFSET_MAX_MS),
          [](const std::string& v) {
            std::string unused;
            // Parsed into a local first, so a rejected text leaves the current offset unchanged.
            int ms = 0;
            if (!parse_av_offset(v, ms, unused)) return false;
            set_av_offset_ms(ms);
            return true;
          },
          [] { return std::to_string(av_offset_ms()); }};
}

// The type behind the row's pointer decides the kind of option: a bool becomes a flag that takes
// no value, anything else an option with a value. The choice is made at compile time for each type
// the row's target can hold.
template <class T>
CLI::Option* add_one(CLI::App& app, const OptionRow& row, T* target) {
  const std::string name = std::string("--") + row.name;
  if constexpr (std::is_same_v<T, bool>) return app.add_flag(name, *target, row.help);
  else return app.add_option(name, *target, row.help);
}

}  // namespace

// Besides building the rows this resets v.threads and v.simd, so it has to run before parsing; a
// later call with the same record would overwrite what the user gave.
std::vector<OptionRow> option_table(CommandLineValues& v) {
  // These two defaults depend on the machine and are therefore set here. Parsing replaces them
  // when --threads or --simd is given.
  v.threads = default_thread_count();
  v.simd = span_variant_name(best_span_variant());
  PlayerOptions& p = player_options;
  WindowOptions& w = v.window;
  CaptureArgs& c = v.capture;
  // Designated initialisers must follow the order of the members in OptionRow, and a member left
  // out takes its default. A remembered row needs more care than the others: its name is also the
  // key in the settings file, so renaming the option renames the key.
  return {
      {.name = "headless", .group = RUN, .target = &headless,
       .help = "Run without window or sound device, on a virtual clock"},
      {.name = "replay", .group = RECORD, .target = &v.replay_path, .value_name = "TRACE",
       .help = "Replay a trace headless: its music status reads and sync commands drive the flow, and every "
               "frame and palette upload is compared with it (exit 0 all matched, 1 a difference)"},
      {.name = "trace", .group = RECORD, .target = &v.trace_path, .value_name = "FILE",
       .help = "Write one line per display/music event to FILE"},
      {.name = "dump-frames", .group = RECORD, .target = &v.dump_path, .value_name = "FILE",
       .help = "Write every presented frame and its colour table to FILE (replaced, not appended)"},
      {.name = "keys", .group = RUN, .target = &v.keys, .value_name = "LIST",
       .help = "Key codes at times: CODE@SECONDS[,CODE@SECONDS...] (27 Esc, 49 \"1\")"},
      {.name = "video", .group = RECORD, .target = &v.video_path, .value_name = "FILE",
       .help = "Headless: record to FILE (.mp4 H.264+AAC, .mkv FFV1+FLAC, .avi ZMBV+PCM)"},
      {.name = "png-dir", .group = RECORD, .target = &v.png_dir, .value_name = "DIR",
       .help = "Headless: write every video frame as a PNG into DIR"},
      {.name = "wav", .group = RECORD, .target = &p.wav_path, .value_name = "FILE",
       .help = "Headless: write the rendered music to FILE"},
      {.name = "scale", .group = WINDOW, .target = &v.video_scale, .low = 1, .high = 16, .remembered = true,
       .help = "Window size / video frame size as a multiple of 320x200"},
      {.name = "aspect", .group = RECORD, .target = &v.aspect,
       .help = "Video: resample frames to 4:3 pixels instead of flagging the 4:3 aspect"},
      {.name = "height", .group = RECORD, .target = &c.height, .value_name = "H",
       .help = "Video: frame size the largest whole multiple of 320x200 that fits H lines (not with --scale)"},
      {.name = "pad", .group = RECORD, .target = &c.pad,
       .help = "Video: with --height, a 16:9 frame of H lines, square pixels, the 4:3 picture centred"},
      {.name = "fps", .group = RECORD, .target = &c.fps, .value_name = "N",
       .help = "Video: 60, 50 or 30 frames a second (default: every retrace, 70.086)"},
      {.name = "crf", .group = RECORD, .target = &c.crf, .value_name = "N",
       .default_text = std::to_string(H264_DEFAULT_CRF), .help = "Video: H.264 quality of a .mp4, 0 (lossless) to 51"},
      {.name = "preset", .group = RECORD, .target = &c.preset, .value_name = "NAME",
       .default_text = H264_DEFAULT_PRESET, .help = "Video: H.264 preset of a .mp4, ultrafast to placebo"},
      {.name = "fullscreen", .group = WINDOW, .target = &w.fullscreen, .remembered = true,
       .help = "Start in full screen (Alt+Enter or F11 toggles)"},
      {.name = "integer-scaling", .group = WINDOW, .target = &w.integer_scaling, .remembered = true,
       .help = "Scale the picture by whole multiples only"},
      {.name = "border", .group = WINDOW, .target = &w.border, .remembered = true,
       .help = "Paint the border in colour 0, as the VGA overscan shows it"},
      {.name = "screenshot-aspect", .group = WINDOW, .target = &w.screenshot_aspect,
       .help = "F12 screenshots enlarged to 4:3"},
      {.name = "audio-device", .group = SOUND, .target = &p.audio_device, .value_name = "NAME", .remembered = true,
       .help = "Play through this audio device (default: the system's default output)"},
      {.name = "list-audio-devices", .group = SOUND, .target = &v.list_devices,
       .help = "List the audio output devices and exit"},
      {.name = "rate", .group = SOUND, .target = &p.rate, .low = 8000, .high = 48000, .remembered = true,
       .help = "Mixing rate in Hz"},
      {.name = "interpolation", .group = SOUND, .target = &v.interpolation, .choices = INTERPOLATIONS,
       .remembered = true, .setting = choice_setting("interpolation", p.interpolation, INTERPOLATIONS),
       .help = "Sample interpolation"},
      {.name = "no-sound", .group = SOUND, .target = &p.no_sound, .help = "Play silently, on the system clock"},
      {.name = "audio-buffer", .group = SOUND, .target = &v.audio_buffer, .value_name = "FRAMES",
       .default_text = "512", .remembered = true, .setting = audio_buffer_setting(),
       .help = "Audio output buffer in sample frames: 128..8192, a power of two"},
      {.name = "av-offset", .group = SOUND, .target = &v.av_offset, .value_name = "MS", .default_text = "0",
       .remembered = true, .setting = av_offset_setting(),
       .help = "Show the pictures MS later (negative: earlier) than the sound; -500..1000"},
      {.name = "setup", .group = SOUND, .target = &p.setup, .help = "Choose the sound settings in the terminal first"},
      {.name = "data", .group = RUN, .target = &v.data_dir, .value_name = "DIR",
       .help = "Read vastsong.xm and vastel.dat from DIR (default: the current folder, then the data folders)"},
      {.name = "cp437", .group = RUN, .target = &console_cp437, .help = "Console text as raw code page 437 bytes"},
      {.name = "threads", .group = RUN, .target = &v.threads, .low = 1, .high = MAX_POOL_THREADS,
       .help = "Threads for the frame work (1 = one thread)"},
      {.name = "simd", .group = RUN, .target = &v.simd, .choices = {"portable", "avx2", "avx512"},
       .help = "Span loop: portable, avx2 or avx512 (default: the fastest the CPU has)"},
      {.name = "scaling", .group = WINDOW, .target = &v.scaling, .choices = {"sharp", "nearest"}, .remembered = true,
       .help = "Enlarge sharp (whole factors, then a linear blend) or nearest"},
      {.name = "crt", .group = WINDOW, .target = &w.crt, .remembered = true,
       .help = "Darken every second line of the double scan (window 800+ lines high)"},
      {.name = "pacing", .group = WINDOW, .target = &v.pacing, .choices = {"monitor", "retrace"}, .remembered = true,
       .help = "monitor: even frame choice per refresh; retrace: present at 70.086 Hz, vsync off"},
      {.name = "vsync", .group = WINDOW, .target = &v.vsync, .choices = {"on", "off", "adaptive"}, .remembered = true,
       .help = "Wait for the monitor's refresh: on, off or adaptive"},
      {.name = "frame-log", .group = WINDOW, .target = &w.frame_log, .value_name = "FILE",
       .help = "Write one line per monitor refresh to FILE"},
      {.name = "screenshot-dir", .group = WINDOW, .target = &v.screenshot_dir, .value_name = "DIR", .remembered = true,
       .help = "F12 saves here (default: where the program was started)"},
      {.name = "start", .group = RUN, .target = &v.start_text, .value_name = "WHEN",
       .help = "Start at WHEN: a time (1:30, 1:02:03.5, 90 or 90.25s) or a music position (p15, p15r32)"},
      {.name = "end", .group = RUN, .target = &v.end_text, .value_name = "WHEN",
       .help = "End at WHEN, a time or a position as for --start (status 0, no farewell)"},
      {.name = "volume", .group = SOUND, .target = &v.volume, .low = 0, .high = 100, .remembered = true,
       .help = "Output volume, 0..100 (never the WAV or a capture)"},
      {.name = "save-settings", .group = RUN, .target = &v.save_settings,
       .help = "Save this command line's settings in $XDG_CONFIG_HOME/retrace/retrace.ini"},
  };
}

// Registers the rows in table order, which is also the order of the manual page's OPTIONS and of
// its list of remembered keys.
void add_options(CLI::App& app, const std::vector<OptionRow>& rows) {
  for (const OptionRow& row : rows) {
    // The target is a variant of pointer types; visit calls add_one with the one it holds, and the
    // lambda returns the new option whatever the type.
    CLI::Option* option = std::visit([&](auto* target) { return add_one(app, row, target); }, row.target);
    // CLI11's configurable mark carries the remembered field along with the option, which lets
    // remembered_options in the manual page code find the settings keys without seeing this table.
    option->group(row.group)->configurable(row.remembered);
    // Tests the first character: an empty name leaves CLI11's own type word, such as INT. The
    // pointer itself must not be null.
    if (*row.value_name) option->type_name(row.value_name);
    // Rows without limits must hold a low above their high, which skips this check. With 1 and 16,
    // --scale 0 and --scale 17 are refused and both ends are accepted.
    if (row.low <= row.high) option->check(CLI::Range(row.low, row.high));
    if (!row.choices.empty()) option->check(CLI::IsMember(row.choices));
    // Changes the default shown in the help, not the target variable. The two are separate, so a
    // new default has to be made in both places.
    if (!row.default_text.empty()) option->default_str(row.default_text);
  }
}

// Walks the remembered rows in order and picks a setting by the first rule that fits: the row's
// own, then flag, number, free text, and last a choice of words.
std::vector<Setting> settings_rows(const std::vector<OptionRow>& rows) {
  std::vector<Setting> table;
  for (const OptionRow& row : rows) {
    if (!row.remembered) continue;
    // Comes first because a row's own setting overrides what its target type would give.
    // interpolation, audio-buffer and av-offset go this way.
    if (row.setting.apply) {
      table.push_back(row.setting);
      // Takes the key from the row, so it matches the option's name whatever the builder wrote.
      table.back().key = row.name;
    } else if (bool* const* flag = std::get_if<bool*>(&row.target)) {
      // get_if returns a pointer to the bool* in the variant, hence the two stars to reach the
      // flag itself.
      table.push_back(flag_setting(row.name, **flag));
    } else if (int* const* number = std::get_if<int*>(&row.target)) {
      // Passes on the row's own limits, the ones the command line checks: rate is 8000 to 48000 in
      // both. A remembered number therefore needs low and high filled in.
      table.push_back(int_setting(row.name, **number, row.low, row.high));
    } else if (std::string* text = *std::get_if<std::string*>(&row.target); row.choices.empty()) {
      // Reached when choices is empty. The condition above has already dereferenced the string
      // pointer without testing it, so a remembered row whose target is neither bool, int nor
      // string must bring its own setting.
      table.push_back(text_setting(row.name, *text));
    } else {
      // text was declared in the condition above and is still in scope here. The row's choices go
      // along, so the file is held to the same words as the option: sharp or nearest for scaling.
      table.push_back(choice_text_setting(row.name, *text, row.choices));
    }
  }
  return table;
}
