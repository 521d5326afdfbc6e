// Remembered settings: $XDG_CONFIG_HOME/retrace/retrace.ini (default ~/.config/retrace), in
// CLI11's config format (key=value lines, # or ; comments, strings in quotes; a trailing
// # comment too). Read for window
// runs only; the command line overrides every key it gives. The keys are the rows of one table
// (the long options without "--"), built where the options are.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

struct Setting {
  std::string key;
  std::string expected;                                  // for messages: "true or false", "1..16"
  std::function<bool(const std::string& value)> apply;   // false: not a valid value
  std::function<std::string()> current;                  // the value to save
};

Setting flag_setting(const std::string& key, bool& target);
Setting int_setting(const std::string& key, int& target, int low, int high);
// The value is one of choices; target holds its index.
Setting choice_setting(const std::string& key, int& target, const std::vector<std::string>& choices);
// The same for an enum whose values are 0, 1, ... in the order of choices (through an index
// the setting's functions share).
template <typename Enum>
  requires std::is_enum_v<Enum>
Setting choice_setting(const std::string& key, Enum& target, const std::vector<std::string>& choices) {
  const auto index = std::make_shared<int>(0);
  Setting s = choice_setting(key, *index, choices);
  return {s.key, s.expected,
          [&target, index, apply = s.apply](const std::string& v) {
            if (!apply(v)) return false;
            target = Enum(*index);
            return true;
          },
          [&target, index, current = s.current] {
            *index = int(target);
            return current();
          }};
}
Setting text_setting(const std::string& key, std::string& target);
// The value is one of choices, kept as text (empty target: not set, nothing saved).
Setting choice_text_setting(const std::string& key, std::string& target, const std::vector<std::string>& choices);

// The table the command line built (main), for reading, saving and the set-up's offer.
extern std::vector<Setting> settings_table;

std::string settings_path();
// Applies the file's keys for which given(key) is false, line by line: a bad line (an unknown key,
// a bad value, no key=value) is left out and the others still count, as is a file that cannot
// be read or is not a regular file (a named pipe, a folder, a device: refused without waiting).
// Returns what was left out, each as "FILE: ..." or "FILE:LINE: ..."; a missing file is no
// problem. A # at the start of a line or after a space ends the line (outside quotes); so does
// a ; at its start.
std::vector<std::string> read_settings(const std::string& path, const std::function<bool(const std::string&)>& given);
// The same over the file's text; name stands for the file in the messages, which quote the
// file's keys, values and lines (base/quoted.h).
std::vector<std::string> parse_settings(const std::string& text, const std::string& name,
                                        const std::function<bool(const std::string&)>& given);
// Writes every key of the table with its current value (the folders are created).
bool write_settings(const std::string& path, std::string& error);
// After the set-up dialog: asks on the terminal whether to save its choices, and does.
void offer_to_save_settings();
