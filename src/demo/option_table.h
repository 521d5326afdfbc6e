// The program's options, each declared once: its name, value, range or choices, help text and
// group, and whether the settings file remembers it. The table makes the CLI11 options (and so
// --help and the manual page) and the settings file's rows.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <variant>
#include <vector>

#include "demo/capture_args.h"
#include "demo/settings.h"
#include "window/window.h"

// The values the command line gives that have no home of their own yet; the others go straight
// into player_options, headless, console_cp437 and the window's options.
struct CommandLineValues {
  std::string replay_path, trace_path, dump_path, keys, video_path, png_dir, data_dir;
  WindowOptions window;
  CaptureArgs capture;
  int video_scale = 3;
  bool list_devices = false, aspect = false, save_settings = false;
  std::string interpolation = "spline";
  // Read as text and checked after parsing, so that a bad value is a usage error like the others.
  std::string audio_buffer = "512", av_offset = "0";
  int threads = 1;
  std::string simd;
  std::string scaling = "sharp", pacing = "monitor", vsync, screenshot_dir;
  std::string start_text, end_text;
  int volume = 100;
};

struct OptionRow {
  const char* name;                                   // the long option without "--"
  const char* group;                                  // its heading in --help
  std::variant<bool*, int*, std::string*> target;     // a bool* is a flag
  const char* value_name = "";                        // "FILE"; empty: CLI11's own (INT, TEXT)
  int low = 0, high = -1;                             // a whole number low..high (high < low: no range)
  std::vector<std::string> choices{};                 // the values allowed (empty: any)
  std::string default_text{};                         // --help's default instead of the value's own
  bool remembered = false;                            // a key of the settings file
  // The settings file's row when the option's own checks apply (audio-buffer, av-offset); its key
  // is the option's name.
  Setting setting{};
  const char* help = "";
};

std::vector<OptionRow> option_table(CommandLineValues& values);

// One CLI11 option per row, in the table's order (remembered rows configurable, the others not).
void add_options(CLI::App& app, const std::vector<OptionRow>& rows);
// The settings file's rows: the remembered options, in the table's order.
std::vector<Setting> settings_rows(const std::vector<OptionRow>& rows);
