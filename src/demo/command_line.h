// Parsing a command line with CLI11, the way both programs report a mistake: "NAME: what" on
// standard error and exit status 2 for every kind of mistake the parser finds.
#pragma once
#include <CLI/CLI.hpp>
#include <string>

inline constexpr int EXIT_BAD_COMMAND_LINE = 2;

// An option that takes a value, given as the last word or followed by another option
// ("--rate --headless"): its name, else empty. Options given as --name=value are not looked at.
std::string option_missing_its_value(const CLI::App& app, int argc, const char* const* argv);

// The subcommand of that name, or nullptr.
const CLI::App* find_subcommand(const CLI::App& app, const std::string& name);

// The width --help is wrapped to: the terminal's when standard output is one, else 80 columns.
int help_width();
// Lines of text wrapped to width at spaces. A line's continuation is indented under the text
// after its first gap of two or more spaces (an option's or key's description), else under its
// own indentation.
std::string wrap_help(const std::string& text, int width);
// A CLI11 parse error as the program says it: "--scale: a whole number from 1 to 16, not "20"".
std::string parse_error_message(const CLI::ParseError& error);

// Parses argv into app (--help in the program's own style, wrapped to help_width()). -1: go on; otherwise the program's exit status (0 after --help or
// --version, which print to standard output; 2 after a mistake, reported as "program: what").
int parse_command_line(CLI::App& app, int argc, char** argv, const std::string& program);
