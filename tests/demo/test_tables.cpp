// The option table and the window's key table against what else states them: the README's
// tables, the web page's key handling, the settings file's rows and the --help footer.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "demo/man_page.h"
#include "demo/option_table.h"
#include "window/window_keys.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first cells of the table under the README's heading "### title".
std::vector<std::string> readme_first_column(const std::string& title) {
  std::istringstream in(read_text(RETRACE_SOURCE_DIR "/README.md"));
  std::vector<std::string> cells;
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) inside = line == "### " + title;
    if (!inside || line.rfind("| ", 0) != 0 || line.rfind("| ---", 0) == 0) continue;
    std::string cell = line.substr(2, line.find(" |", 1) - 2);
    cell.erase(std::remove(cell.begin(), cell.end(), '`'), cell.end());
    cells.push_back(cell);
  }
  if (!cells.empty()) cells.erase(cells.begin());   // the heading row
  return cells;
}

TEST(Tables, ReadmeListsExactlyTheWindowKeys) {
  std::set<std::string> readme, table;
  for (const std::string& cell : readme_first_column("Keys")) readme.insert(cell);
  for (const KeyRow& row : WINDOW_KEYS) table.insert(std::string(row.label));
  EXPECT_EQ(readme, table);
}

TEST(Tables, ReadmeListsExactlyTheOptions) {
  std::set<std::string> readme, table{"help", "version"};
  const std::regex option("--([a-z0-9-]+)");
  for (const std::string& cell : readme_first_column("Options"))
    for (std::sregex_iterator i(cell.begin(), cell.end(), option), end; i != end; ++i) readme.insert((*i)[1]);
  CommandLineValues values;
  for (const OptionRow& row : option_table(values)) table.insert(row.name);
  EXPECT_EQ(readme, table);
}

// Every key is bound once, and each row's label names the keys it binds.
TEST(Tables, EachKeyIsDeclaredOnceAndNamedInItsRow) {
  std::set<Key> seen;
  for (const KeyRow& row : WINDOW_KEYS)
    for (size_t i = 0; i < row.count; ++i) {
      const Key key = row.bindings[i].key;
      EXPECT_TRUE(seen.insert(key).second) << key_name(key);
      EXPECT_NE(row.label.find(key_name(key)), std::string_view::npos) << row.label << " / " << key_name(key);
    }
  for (const KeyName& name : KEY_NAMES) EXPECT_TRUE(seen.count(name.key)) << name.name;
}

// The page has some of the window's keys: each key name it compares e.key with must do what the
// key table says.
TEST(Tables, WebPageKeysAgreeWithTheKeyTable) {
  const std::string page = read_text(RETRACE_SOURCE_DIR "/web/retrace-page.js");
  ASSERT_FALSE(page.empty());
  struct Call {
    const char* text;
    KeyAction action;
  };
  const Call calls[] = {
      {"toggleFullscreen()", KeyAction::fullscreen},       {"setPaused(", KeyAction::pause},
      {"viewer.volume + 10", KeyAction::volume_up},        {"viewer.volume - 10", KeyAction::volume_down},
      {"!viewer.muted", KeyAction::mute},
      {"stepScene(-1)", KeyAction::previous_scene},        {"stepScene(1)", KeyAction::next_scene},
      {"seekTo(1)", KeyAction::beginning},                 {"endNow()", KeyAction::end_run},
  };
  const std::regex compared("e\\.key === '([^']+)'");
  std::istringstream in(page);
  std::string line;
  int names = 0;
  while (std::getline(in, line)) {
    if (line.find("e.key === '") == std::string::npos) continue;
    const Call* call = nullptr;
    for (const Call& c : calls)
      if (line.find(c.text) != std::string::npos) call = &c;
    ASSERT_NE(call, nullptr) << "a key line whose action this test does not know: " << line;
    for (std::sregex_iterator i(line.begin(), line.end(), compared), end; i != end; ++i) {
      std::string web = (*i)[1];
      if (web.size() == 1) web[0] = char(std::tolower(static_cast<unsigned char>(web[0])));
      const KeyName* found = nullptr;
      for (const KeyName& n : KEY_NAMES)
        if (n.web_name == web) found = &n;
      ASSERT_NE(found, nullptr) << "the page handles " << web << ", which the window does not";
      EXPECT_EQ(int(key_action(found->key)), int(call->action)) << web;
      ++names;
    }
  }
  EXPECT_GE(names, 8);
}

// The settings file takes what the command line takes for each remembered option with a range
// or choices, and the --help footer and the manual page name every settings key.
TEST(Tables, SettingsRowsFollowTheOptions) {
  CommandLineValues values;
  const std::vector<OptionRow> rows = option_table(values);
  CLI::App app;
  add_options(app, rows);
  const std::vector<Setting> settings = settings_rows(rows);
  const std::string footer = retrace_help_footer(app), man = retrace_man_page(app, "0");
  std::set<std::string> remembered;
  for (const OptionRow& row : rows)
    if (row.remembered) remembered.insert(row.name);
  std::set<std::string> keys;
  for (const Setting& s : settings) {
    keys.insert(s.key);
    EXPECT_NE(footer.find(s.key), std::string::npos) << s.key;
    EXPECT_NE(man.find(roff_escape(s.key)), std::string::npos) << s.key;
  }
  EXPECT_EQ(keys, remembered);
  const char* probes[] = {"-1", "0", "1", "16", "17", "100", "101", "7999", "8000", "48000", "48001",
                          "spline", "cubic", "sharp", "retrace", "adaptive", "x"};
  for (const OptionRow& row : rows) {
    if (!row.remembered || row.setting.apply || (row.low > row.high && row.choices.empty())) continue;
    const Setting* setting = nullptr;
    for (const Setting& s : settings)
      if (s.key == row.name) setting = &s;
    ASSERT_NE(setting, nullptr) << row.name;
    for (const char* probe : probes) {
      CommandLineValues scratch;
      CLI::App one;
      add_options(one, option_table(scratch));
      bool parsed = true;
      try {
        one.parse(std::vector<std::string>{std::string("--") + row.name + "=" + probe});
      } catch (const CLI::ParseError&) {
        parsed = false;
      }
      EXPECT_EQ(parsed, setting->apply(probe)) << row.name << "=" << probe;
    }
  }
}

}  // namespace
