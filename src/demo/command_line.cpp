#include "demo/command_line.h"


#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>

#include "base/quoted.h"
#include "base/system.h"

namespace {

// A word that stands for an option rather than a value: "-x" or "--name", but not "-" or a
// negative number.
bool looks_like_option(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return false;
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return *end != '\0';
}

const CLI::Option* value_option(const CLI::App& app, const std::string& word) {
  if (word.rfind("--", 0) != 0 || word.find('=') != std::string::npos) return nullptr;
  const CLI::Option* option = app.get_option_no_throw(word.substr(2));
  if (!option) option = app.get_option_no_throw(word);
  if (!option || option->get_expected_min() < 1 || option->get_type_size_max() < 1) return nullptr;
  return option;
}

// "a, b or c" of CLI11's "{a,b,c}".
std::string choice_list(const std::string& braced) {
  std::vector<std::string> items;
  std::stringstream in(braced.substr(1, braced.size() - 2));
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
  return out;
}

// --help in the program's own words: the value's name beside the option ("--scale N",
// "--simd portable|avx2|avx512"), the range and the default after the description
// ("(1..16, default 3)") unless the description gives them itself, and no CLI11 type names.
class ProgramHelp : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_type_size() == 0 || opt->get_positional()) return "";
    const std::string full = opt->get_type_name();
    const std::string type = full.substr(0, full.find(':'));
    std::smatch choices;
    if (std::regex_search(full, choices, std::regex(":\\{([^}]*)\\}"))) {
      std::string names = choices[1];
      for (char& c : names)
        if (c == ',') c = '|';
      return " " + names;
    }
    if (type == "INT" || type == "UINT") return " N";
    if (type == "FLOAT") return " X";
    if (type == "TEXT") return " VALUE";
    return " " + type;
  }
  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string desc = opt->get_description();
    if (opt->get_type_size() == 0 || opt->get_positional()) return desc;
    std::vector<std::string> extras;
    std::smatch range;
    const std::string full = opt->get_type_name();
    if (std::regex_search(full, range, std::regex("in \\[(-?[0-9.]+) - (-?[0-9.]+)\\]"))) {
      const std::string span = std::string(range[1]) + ".." + std::string(range[2]);
      if (desc.find(span) == std::string::npos) extras.push_back(span);
    }
    const std::string value = opt->get_default_str();
    if (!value.empty() && desc.find("default") == std::string::npos) extras.push_back("default " + value);
    if (extras.empty()) return desc;
    std::string added = extras[0];
    for (size_t i = 1; i < extras.size(); ++i) added += ", " + extras[i];
    // Into the description's own closing parenthesis, or one of its own.
    if (!desc.empty() && desc.back() == ')') return desc.substr(0, desc.size() - 1) + "; " + added + ")";
    return desc + " (" + added + ")";
  }
  // The name and value, then the description at the column, or on the next line when the name
  // reaches the column.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    const std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
    const size_t column = get_column_width();
    const std::string desc = make_option_desc(opt);
    if (desc.empty()) return name + "\n";
    if (name.size() + 2 > column) return name + "\n" + std::string(column, ' ') + desc + "\n";
    return name + std::string(column - name.size(), ' ') + desc + "\n";
  }
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    // One blank line between the parts, wherever CLI11 puts two.
    std::string text = CLI::Formatter::make_help(app, std::move(name), mode);
    for (size_t at; (at = text.find("\n\n\n")) != std::string::npos;) text.erase(at, 1);
    return wrap_help(text, help_width());
  }
};

// The words of "... not expected: 2 -s" as the program says them.
std::string unexpected_words(const std::string& words) {
  std::stringstream in(words);
  std::string options, values;
  for (std::string word; in >> word;) {
    std::string& list = looks_like_option(word) ? options : values;
    list += (list.empty() ? "" : ", ") + ::quoted(word);
  }
  std::string out;
  if (!options.empty()) out = "no such option: " + options;
  if (!values.empty()) out += (out.empty() ? "" : "; ") + std::string("nothing takes ") + values;
  return out;
}

// CLI11's subcommands take the formatter they were made with: every one gets the program's.
// Options are spelled the same on every system: CLI11's Windows default would also read "/x" as
// an option, and so take a path for one.
void use_program_help(CLI::App& app, const std::shared_ptr<ProgramHelp>& help) {
  app.formatter(help);
  app.allow_windows_style_options(false);
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) use_program_help(*sub, help);
}

}  // namespace

int help_width() {
  const int columns = terminal_columns();
  return columns >= 40 ? columns : 80;
}

std::string wrap_help(const std::string& text, int width) {
  // A line of prose that goes on in the next (which starts unindented with a small letter or a
  // "$") is joined to it first, so that the paragraph is wrapped as one.
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const bool goes_on = !lines.empty() && !lines.back().empty() && lines.back()[0] != ' ' && !line.empty() &&
                         ((line[0] >= 'a' && line[0] <= 'z') || line[0] == '$');
    if (goes_on) lines.back() += " " + line;
    else lines.push_back(line);
  }
  std::string out;
  for (std::string line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const size_t lead = line.find_first_not_of(' ');
    size_t indent = lead == std::string::npos ? 0 : lead;
    if (lead != std::string::npos) {
      const size_t gap = line.find("  ", lead);
      if (gap != std::string::npos) indent = line.find_first_not_of(' ', gap);
    }
    if (indent > size_t(width) / 2) indent = 4;
    // Break at the last space that fits, never inside the indentation.
    while (line.size() > size_t(width)) {
      size_t cut = line.rfind(' ', size_t(width));
      if (cut == std::string::npos || cut <= indent) cut = line.find(' ', indent + 1);
      if (cut == std::string::npos) break;
      out += line.substr(0, cut) + "\n";
      const size_t next = line.find_first_not_of(' ', cut);
      line = std::string(indent, ' ') + (next == std::string::npos ? "" : line.substr(next));
    }
    out += line + "\n";
  }
  return out;
}

std::string parse_error_message(const CLI::ParseError& error) {
  const std::string what = error.what();
  std::smatch m;
  // "--scale: Value 20 not in range 1 to 16"
  if (std::regex_match(what, m, std::regex("(.*): Value (.*) not in range (-?[0-9.]+) to (-?[0-9.]+)")))
    return std::string(m[1]) + ": a whole number from " + std::string(m[3]) + " to " + std::string(m[4]) + ", not " +
           ::quoted(m[2].str());
  // "--simd: foo not in {portable,avx2,avx512}"
  if (std::regex_match(what, m, std::regex("(.*): (.*) not in (\\{.*\\})")))
    return std::string(m[1]) + ": " + choice_list(m[3]) + ", not " + ::quoted(m[2].str());
  // "--scale: At Most 1 required but received 2"
  if (std::regex_match(what, m, std::regex("(.*): At Most ([0-9]+) required but received ([0-9]+)")))
    return std::string(m[1]) + ": given " + std::string(m[3]) + " times; give it once";
  // "Could not convert: --seed = x"
  if (std::regex_match(what, m, std::regex("Could not convert: (.*) = (.*)")))
    return std::string(m[1]) + ": a number, not " + ::quoted(m[2].str());
  // "The following arguments were not expected: 2 -s"
  if (std::regex_match(what, m, std::regex("The following arguments? (?:was|were) not expected: (.*)")))
    return unexpected_words(m[1]);
  // "DIR is required", "A subcommand is required"
  if (std::regex_match(what, m, std::regex("(.*) is required"))) {
    if (m[1] == "A subcommand") return "a command is needed";
    return std::string(m[1]) + " is missing";
  }
  // "--width requires --height"
  if (std::regex_match(what, m, std::regex("(.*) requires (.*)")))
    return std::string(m[1]) + " needs " + std::string(m[2]) + " too";
  // "--a excludes --b"
  if (std::regex_match(what, m, std::regex("(.*) excludes (.*)")))
    return std::string(m[1]) + " and " + std::string(m[2]) + " do not go together";
  std::string said = what;
  if (!said.empty() && said[0] >= 'A' && said[0] <= 'Z' && (said.size() < 2 || said[1] < 'A' || said[1] > 'Z'))
    said[0] = char(said[0] - 'A' + 'a');
  return said;
}

const CLI::App* find_subcommand(const CLI::App& app, const std::string& name) {
  const auto found = app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == name; });
  return found.empty() ? nullptr : found.front();
}

std::string option_missing_its_value(const CLI::App& app, int argc, const char* const* argv) {
  const CLI::App* current = &app;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    if (!looks_like_option(word)) {
      if (const CLI::App* sub = find_subcommand(*current, word)) current = sub;
      continue;
    }
    const CLI::Option* option = value_option(*current, word);
    if (!option) continue;
    if (i + 1 >= argc || looks_like_option(argv[i + 1])) return word;
    ++i;
  }
  return "";
}

int parse_command_line(CLI::App& app, int argc, char** argv, const std::string& program) {
  auto fail = [&](const std::string& what) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(), what.c_str(), program.c_str());
    return EXIT_BAD_COMMAND_LINE;
  };
  use_program_help(app, std::make_shared<ProgramHelp>());
  const std::string missing = option_missing_its_value(app, argc, argv);
  if (!missing.empty()) return fail(missing + ": the value is missing");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);   // --help, --version
    return fail(parse_error_message(error));
  }
  return -1;
}
