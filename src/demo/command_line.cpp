#include "demo/command_line.h"

#include <cstdio>
#include <cstdlib>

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

}  // namespace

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
  const std::string missing = option_missing_its_value(app, argc, argv);
  if (!missing.empty()) return fail(missing + ": the value is missing");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);   // --help, --version
    return fail(error.what());
  }
  return -1;
}
