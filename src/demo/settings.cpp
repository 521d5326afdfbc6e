/*
 * Carries settings between text and the program's variables through the rows of settings_table.
 * Each row made here pairs an apply function, which checks a text and stores it, with a current
 * function, which turns the variable back into text. Reading goes from read_settings through
 * parse_settings to apply; saving calls current for each row in write_settings. The rows hold
 * references, so the variables must outlive the table, and the table must be filled before either
 * direction is used.
 */
#include "demo/settings.h"


#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "base/console.h"
#include "base/output_file.h"
#include "base/system.h"
#include "base/quoted.h"
#include "base/regular_input.h"

// While it is empty, parse_settings reports every key as unknown and write_settings writes only
// the heading line.
std::vector<Setting> settings_table;

namespace {

std::string trim(const std::string& s) {
  // The carriage return is in the set because std::getline removes only the line feed, so files
  // with CRLF line ends read the same.
  const size_t a = s.find_first_not_of(" \t\r");
  // A blank text must leave here: substr would throw for a start of npos.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// A value as CLI11 writes it: bare, or in double or single quotes.
std::string unquote(const std::string& v) {
  // The length test keeps a lone quote character from counting as both ends. Only the outer pair
  // goes and no escapes are decoded; "" in the file becomes an empty value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

std::string in_quotes(const std::string& v) { return "\"" + v + "\""; }

// The line without a trailing comment: a # at the start or after a space or tab, outside quotes.
std::string without_comment(const std::string& line) {
  // Holds the quote character that is open, or 0. Only the same character closes it, so an
  // apostrophe inside double quotes is plain text. In key="a # b" # note the cut comes at the
  // second #, while a#b is kept whole.
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
      return line.substr(0, i);
    }
  }
  return line;
}

}  // namespace

// The words are matched in lower case only, and target keeps its value when none fits.
Setting flag_setting(const std::string& key, bool& target) {
  return {key, "true or false",
          [&target](const std::string& v) {
            if (v == "true" || v == "1" || v == "on" || v == "yes") target = true;
            else if (v == "false" || v == "0" || v == "off" || v == "no") target = false;
            else return false;
            return true;
          },
          [&target] { return std::string(target ? "true" : "false"); }};
}

Setting int_setting(const std::string& key, int& target, int low, int high) {
  return {key, "a whole number " + std::to_string(low) + ".." + std::to_string(high),
          [&target, low, high](const std::string& v) {
            // Only digits pass, so a sign is refused. Nine digits at most (999999999) fit a 32-bit
            // int, so std::stoi cannot throw. For a range of 1..16, "17" gets through here but
            // fails the range test, and target stays as it was.
            if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return false;
            const int n = std::stoi(v);
            if (n < low || n > high) return false;
            target = n;
            return true;
          },
          [&target] { return std::to_string(target); }};
}

// The file holds the word and target its index: with choices "a" and "b", reading "b" stores 1 and
// saving 1 writes "b" in quotes. The functions keep their own copies of choices, as the caller's
// list may be gone when they run. Saving needs target to be a valid index, since at() throws
// otherwise.
Setting choice_setting(const std::string& key, int& target, const std::vector<std::string>& choices) {
  std::string expected;
  for (const std::string& c : choices) expected += (expected.empty() ? "" : ", ") + c;
  return {key, "one of " + expected,
          [&target, choices](const std::string& v) {
            for (size_t i = 0; i < choices.size(); ++i)
              if (choices[i] == v) {
                target = int(i);
                return true;
              }
            return false;
          },
          [&target, choices] { return in_quotes(choices.at(size_t(target))); }};
}

Setting text_setting(const std::string& key, std::string& target) {
  Setting s;
  s.key = key;
  s.expected = "a text";
  s.apply = [&target](const std::string& v) -> bool {
    target = v;
    return true;
  };
  s.current = [&target] { return in_quotes(target); };
  return s;
}

Setting choice_text_setting(const std::string& key, std::string& target, const std::vector<std::string>& choices) {
  std::string expected;
  for (const std::string& c : choices) expected += (expected.empty() ? "" : ", ") + c;
  // An empty value stands for the option's default, as when it is not given.
  return {key, "one of " + expected,
          [&target, choices](const std::string& v) {
            // An empty value is accepted at the first choice and stored as empty, not as that
            // choice.
            for (const std::string& c : choices)
              if (c == v || v.empty()) {
                target = v;
                return true;
              }
            return false;
          },
          [&target] { return in_quotes(target); }};
}

std::string settings_path() { return settings_file_path(); }

std::vector<std::string> read_settings(const std::string& path, const std::function<bool(const std::string&)>& given) {
  if (path.empty()) return {};
  FILE* file = nullptr;
  std::string why;
  if (!open_regular_input(path, file, why)) {
    // errno is tested straight after the failed open, before another call can change it. ENOTDIR
    // means that a part of the path that should be a folder is something else.
    if (errno == ENOENT || errno == ENOTDIR) return {};   // no settings file
    return {path + ": cannot be read: " + why + "; the file is ignored"};
  }
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  // fread ends the loop both at the end of the file and on an error; ferror tells them apart and
  // must be asked before fclose. After an error even the part already read is dropped, so no
  // settings are applied from half a file.
  const bool read_failed = std::ferror(file) != 0;
  std::fclose(file);
  if (read_failed) return {path + ": cannot be read; the file is ignored"};
  return parse_settings(text, path, given);
}

std::vector<std::string> parse_settings(const std::string& text, const std::string& name,
                                        const std::function<bool(const std::string&)>& given) {
  std::vector<std::string> problems;
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines are counted too, so the number in a message matches the line in an
  // editor. When a key is repeated, the last valid line wins.
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string content = trim(without_comment(line));
    if (content.empty() || content[0] == ';') continue;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    // This one section heading is accepted; other headings are reported below as bad lines.
    if (content == "[default]") continue;
    // The first = divides the line, so a value may contain further ones.
    const size_t eq = content.find('=');
    if (content[0] == '[' || eq == std::string::npos) {
      problems.push_back(where + "expected key=value, got " + ::quoted(content) + "; the line is ignored");
      continue;
    }
    const std::string key = trim(content.substr(0, eq));
    const std::string value = unquote(trim(content.substr(eq + 1)));
    const Setting* setting = nullptr;
    for (const Setting& s : settings_table)
      if (s.key == key) setting = &s;
    if (!setting) {
      std::string keys;
      for (const Setting& s : settings_table) keys += (keys.empty() ? "" : ", ") + s.key;
      problems.push_back(where + "unknown setting " + ::quoted(key) + " (known: " + keys + "); the line is ignored");
      continue;
    }
    // Comes after the look-up and before apply: an unknown key is still reported, but the value of
    // a key given elsewhere is neither checked nor used.
    if (given(key)) continue;
    if (!setting->apply(value))
      problems.push_back(where + "bad value " + ::quoted(value) + " for " + key + " (expected " + setting->expected +
                         "); the line is ignored");
  }
  return problems;
}

bool write_settings(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no settings folder (neither XDG_CONFIG_HOME nor HOME is set)";
    return false;
  }
  std::error_code ec;
  // The result in ec is not looked at, because a folder that could not be made shows up as a
  // failure of output_create.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  OutputFile out;
  if (!output_create(out, path)) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text = "# retrace's remembered settings; the command line overrides them.\n";
  for (const Setting& s : settings_table) text += s.key + "=" + s.current() + "\n";
  // A short count means that the text was not fully taken; the output is then discarded instead of
  // committed.
  if (std::fwrite(text.data(), 1, text.size(), out.file) != text.size()) {
    output_discard(out);
    error = "cannot write " + path;
    return false;
  }
  if (!output_commit(out)) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void offer_to_save_settings() {
  if (!standard_input_is_terminal()) return;
  const std::string path = settings_path();
  std::printf("Save these settings in %s? [y/N] ", path.c_str());
  // The prompt has no line end, so without the flush it could stay in the buffer while the program
  // waits for the answer.
  std::fflush(stdout);
  std::string answer;
  // At end of input the answer stays empty, which counts as no, like every reply but the three
  // below.
  std::getline(std::cin, answer);
  if (answer != "y" && answer != "Y" && answer != "yes") return;
  std::string error;
  if (write_settings(path, error)) std::printf("Settings saved in %s\n", path.c_str());
  else console_error(error);
  std::fflush(stdout);
}
