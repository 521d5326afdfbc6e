// Feeds arbitrary text to the settings file reader over a table with every kind of setting: it
// applies the file or says why not, never reads out of bounds, and its message holds printable
// ASCII only (the file's keys, values and lines are quoted with their control bytes escaped).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demo/settings.h"

namespace {

bool fullscreen = false;
int scale = 3, interpolation = 2;
std::string device, scaling;

void build_table() {
  settings_table = {
      flag_setting("fullscreen", fullscreen),
      int_setting("scale", scale, 1, 16),
      choice_setting("interpolation", interpolation, {"nearest", "linear", "spline"}),
      text_setting("audio-device", device),
      choice_text_setting("scaling", scaling, {"sharp", "nearest"}),
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool built = (build_table(), true);
  (void)built;
  const std::vector<std::string> problems = parse_settings(
      std::string(reinterpret_cast<const char*>(data), size), "retrace.ini", [](const std::string& key) { return key == "scale"; });
  for (const std::string& problem : problems)
    for (unsigned char c : problem)
      if (c < 0x20 || c >= 0x7f) std::abort();
  return 0;
}
