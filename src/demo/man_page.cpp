// The roff writer and the two programs' pages.
#include "demo/man_page.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Changes ASCII letters only, so the hyphen in "retrace-tool" stays and .TH gets RETRACE-TOOL.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// An empty group is how CLI11 hides an option; add_man_flag sets one, so --man stays off its own
// page.
bool visible(const CLI::Option* opt) { return !opt->get_group().empty(); }

// "--scale INT" with its names in bold and its value in italics.
std::string option_label(const CLI::Option* opt) {
  std::string label;
  for (const std::string& s : opt->get_snames()) label += (label.empty() ? "" : ", ") + ("\\fB\\-" + s + "\\fR");
  for (const std::string& l : opt->get_lnames())
    label += (label.empty() ? "" : ", ") + ("\\fB" + roff_escape("--" + l) + "\\fR");
  // With a range check CLI11's type name reads "INT:INT in [1 - 16]"; the label keeps the part
  // before the colon. With no colon, find gives npos and substr keeps the whole name.
  const std::string type = opt->get_type_name();
  if (opt->get_type_size() != 0 && !type.empty())
    label += " \\fI" + roff_escape(type.substr(0, type.find(':'))) + "\\fR";
  return label;
}

void add_item(std::string& out, const std::string& label, const std::string& text) {
  out += ".TP\n" + label + "\n" + roff_escape(text) + "\n";
}

// The description, with the values a check allows ("INT in [1 - 16]" after the type's colon).
std::string option_text(const CLI::Option* opt) {
  const std::string type = opt->get_type_name();
  const size_t colon = type.find(':');
  if (opt->get_type_size() == 0 || colon == std::string::npos) return opt->get_description();
  return opt->get_description() + " (" + type.substr(colon + 1) + ")";
}

// "pack DIR OUT [OPTIONS]": the subcommand's usage line.
std::string usage(const CLI::App* sub) {
  std::string line = "\\fB" + roff_escape(sub->get_name()) + "\\fR";
  bool options = false;
  for (const CLI::Option* opt : sub->get_options()) {
    // The subcommand's own help option is skipped, so a subcommand with nothing else to choose
    // gets no [OPTIONS].
    if (opt == sub->get_help_ptr() || !visible(opt)) continue;
    if (!opt->get_positional()) {
      options = true;
      continue;
    }
    const std::string name = "\\fI" + roff_escape(opt->get_name(true)) + "\\fR";
    const bool many = opt->get_items_expected_max() > 1;
    line += " " + (opt->get_required() ? name : "[" + name + (many ? "..." : "") + "]");
  }
  if (options) line += " [\\fIOPTIONS\\fR]";
  return line;
}

void add_sections(std::string& out, const std::vector<ManSection>& sections) {
  for (const ManSection& s : sections) out += ".SH " + s.title + "\n" + s.roff;
}

}  // namespace

std::string roff_escape(const std::string& text) {
  std::string out;
  // Starts true because callers put the result at the beginning of an output line; a newline
  // inside the text sets it again. So ".mkv" becomes "\&.mkv", while the dot in "a.mkv" is left as
  // it is.
  bool line_start = true;
  for (char c : text) {
    if (line_start && (c == '.' || c == '\'')) out += "\\&";
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
    line_start = c == '\n';
  }
  return out;
}

// The synopsis, the description and the section bodies go in unescaped, so they must already be
// roff. The description and bodies must also end in a newline, or the next .SH would not start a
// line.
std::string man_page(const CLI::App& app, const ManPage& page, const std::string& version) {
  std::string out = ".\\\" Written by " + page.name + " --man from its command-line definitions.\n";
  out += ".TH " + upper(page.name) + " " + std::to_string(page.section) + " \"\" \"retrace " + version +
         "\" \"" + (page.section == 6 ? "Games" : "User Commands") + "\"\n";
  out += ".SH NAME\n" + roff_escape(page.name) + " \\- " + roff_escape(page.summary) + "\n";
  out += ".SH SYNOPSIS\n" + page.synopsis + "\n";
  out += ".SH DESCRIPTION\n" + page.description;
  add_sections(out, page.before_options);

  // Collected apart so that the heading is written only when there is an option to list.
  std::string options;
  for (const CLI::Option* opt : app.get_options())
    if (visible(opt) && !opt->get_positional()) add_item(options, option_label(opt), option_text(opt));
  if (!options.empty()) out += ".SH OPTIONS\n" + options;

  // Without a filter CLI11 returns just the subcommands parsed on this command line; a filter that
  // accepts everything returns the defined ones.
  const auto subcommands = app.get_subcommands([](const CLI::App*) { return true; });
  if (!subcommands.empty()) {
    out += ".SH COMMANDS\n";
    for (const CLI::App* sub : subcommands) {
      out += ".SS \"" + usage(sub) + "\"\n" + roff_escape(sub->get_description()) + "\n";
      for (const CLI::Option* opt : sub->get_options()) {
        if (opt == sub->get_help_ptr() || !visible(opt)) continue;
        // The usage line already names this argument, and an item without text would add nothing.
        if (opt->get_positional() && opt->get_description().empty()) continue;
        add_item(out, opt->get_positional() ? "\\fI" + roff_escape(opt->get_name(true)) + "\\fR" : option_label(opt),
                 option_text(opt));
      }
    }
  }
  add_sections(out, page.after_options);
  return out;
}

void add_man_flag(CLI::App& app, std::string (*page)(const CLI::App&, const std::string&),
                  const std::string& version) {
  // The callback keeps this pointer, so app must outlive parsing. The page is built when the flag
  // is met, and so includes options added after this call.
  CLI::App* self = &app;
  app.add_flag_callback(
         "--man",
         [self, page, version] {
           std::fputs(page(*self, version).c_str(), stdout);
           std::fflush(stdout);
           std::exit(0);
         },
         "Print the manual page in roff")
      ->group("");
}
