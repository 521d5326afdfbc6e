// Manual pages in roff, written from a program's own command-line definitions, so that the
// page lists exactly the options the program takes. The hidden --man flag prints them; the
// build turns that output into the installed pages.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

struct ManSection {
  std::string title;   // e.g. "KEYS"
  std::string roff;    // body, already in roff
};

struct ManPage {
  std::string name;       // "retrace"
  int section = 1;
  std::string summary;    // the NAME line's description
  std::string synopsis;   // roff
  std::string description;
  std::vector<ManSection> before_options;   // after DESCRIPTION
  std::vector<ManSection> after_options;    // after OPTIONS / COMMANDS
};

// Plain text as roff: backslashes and hyphens escaped, no line starting with a control character.
std::string roff_escape(const std::string& text);
// The whole page: NAME, SYNOPSIS, DESCRIPTION, the given sections, OPTIONS (the app's visible
// options), COMMANDS (each subcommand with its arguments and options), then the rest.
std::string man_page(const CLI::App& app, const ManPage& page, const std::string& version);

// The pages of the two programs, the sections they share with the README (keys, files, exit
// statuses, environment) written once here.
std::string retrace_man_page(const CLI::App& app, const std::string& version);
std::string tool_man_page(const CLI::App& app, const std::string& version);
// retrace's --help footer: the window's keys and the settings file's keys (the app's
// configurable options).
std::string retrace_help_footer(const CLI::App& app);

// Adds the hidden --man flag: prints what page(app) returns and ends the program with status 0.
void add_man_flag(CLI::App& app, std::string (*page)(const CLI::App&, const std::string&),
                  const std::string& version);
