// The interactive sound set-up (--setup): a small dialog in the terminal to choose the output
// device, the mixing rate and the interpolation. Up/Down (or Tab) choose a line, Left/Right (or
// Space) change its value, Enter accepts, Esc cancels and keeps the settings as they were.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "base/system.h"
#include "machine/vclock.h"
#include "player/player_internal.h"

namespace {

enum Key { key_none, key_up, key_down, key_left, key_right, key_enter, key_escape, key_end };

int read_byte(int timeout_ms) { return terminal_read_byte(timeout_ms); }

Key read_dialog_key() {
  const int c = read_byte(-1);
  if (c < 0) return key_end;
  if (c == '\r' || c == '\n') return key_enter;
  if (c == '\t') return key_down;
  if (c == ' ' || c == '+') return key_right;
  if (c == '-') return key_left;
  if (c != 27) return key_none;
  // A lone Esc, or the start of an arrow key's sequence.
  const int b = read_byte(50);
  if (b != '[' && b != 'O') return key_escape;
  switch (read_byte(50)) {
    case 'A': return key_up;
    case 'B': return key_down;
    case 'C': return key_right;
    case 'D': return key_left;
    default: return key_none;
  }
}

struct Field {
  const char* label;
  std::vector<std::string> values;
  size_t chosen;
};

// On a terminal the dialog redraws itself in place; elsewhere it is printed once.
void draw(const std::vector<Field>& fields, size_t line, bool redraw, bool tty) {
  if (redraw) std::printf("\033[%zuA", fields.size());
  for (size_t i = 0; i < fields.size(); ++i)
    std::printf("%s%s %-16s < %s >\n", tty ? "\r\033[K" : "", i == line ? ">" : " ", fields[i].label,
                fields[i].values[fields[i].chosen].c_str());
  std::fflush(stdout);
}

size_t index_of(const std::vector<std::string>& values, const std::string& v) {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == v) return i;
  return 0;
}

}  // namespace

bool player_setup_dialog() {
  if (!player_options.setup) return false;
  std::vector<std::string> devices{"default"};
  if (!headless)
    for (const std::string& d : audio_list_devices()) devices.push_back(d);
  std::vector<std::string> rates{"22050", "32000", "44100", "48000"};
  const std::string rate = std::to_string(player_options.rate);
  if (index_of(rates, rate) == 0 && rate != rates[0]) rates.push_back(rate);
  const std::vector<std::string> modes(std::begin(INTERPOLATION_NAMES), std::end(INTERPOLATION_NAMES));
  std::vector<Field> fields{
      {"Output device", devices, player_options.audio_device.empty() ? 0 : index_of(devices, player_options.audio_device)},
      {"Mixing rate", rates, index_of(rates, rate)},
      {"Interpolation", modes, size_t(player_options.interpolation)},
  };

  const bool tty = terminal_keys_begin();
  std::printf("Sound set-up: Up/Down choose, Left/Right change, Enter accepts, Esc cancels\n");
  size_t line = 0;
  draw(fields, line, false, tty);
  Key key = key_none;
  while (key != key_enter && key != key_escape && key != key_end) {
    key = read_dialog_key();
    Field& f = fields[line];
    if (key == key_up) line = (line + fields.size() - 1) % fields.size();
    if (key == key_down) line = (line + 1) % fields.size();
    if (key == key_right) f.chosen = (f.chosen + 1) % f.values.size();
    if (key == key_left) f.chosen = (f.chosen + f.values.size() - 1) % f.values.size();
    if (tty) draw(fields, line, true, tty);
  }
  terminal_keys_end();
  if (key != key_enter) {
    std::printf("Set-up cancelled: the default settings stay.\n");
    std::fflush(stdout);
    return false;
  }
  player_options.audio_device = fields[0].chosen == 0 ? "" : fields[0].values[fields[0].chosen];
  player_options.rate = std::stoi(fields[1].values[fields[1].chosen]);
  player_options.interpolation = Interpolation(fields[2].chosen);
  return true;
}
