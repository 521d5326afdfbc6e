// The two manual pages: what the command-line definitions cannot say (keys, files, exit
// statuses, environment, examples), written once here.
#include "demo/man_page.h"

#include "window/window_keys.h"

#ifndef RETRACE_INSTALLED_DATA
// Stands in when the build sets no folder. A definition from the build must be a quoted string
// literal too, since the texts below join it to their neighbours at compile time.
#define RETRACE_INSTALLED_DATA "/usr/share/retrace"
#endif

namespace {

// One entry in plain text, escaped by the function that prints it. For table the term is the
// heading of an item; for examples it is the command and the text is the sentence introducing it.
struct Row {
  std::string term;
  std::string text;
};

// Writes tagged paragraphs with the term in bold. The result ends in a newline when there are
// rows, so a .PP or .SH can follow directly.
std::string table(std::initializer_list<Row> rows) {
  std::string out;
  for (const Row& r : rows) out += ".TP\n\\fB" + roff_escape(r.term) + "\\fR\n" + roff_escape(r.text) + "\n";
  return out;
}

// The first text has no .PP because the .SH line before it already starts a paragraph. Two texts A
// and B give "A", ".PP" and "B" on lines of their own.
std::string paragraphs(std::initializer_list<const char*> texts) {
  std::string out;
  bool first = true;
  for (const char* t : texts) {
    out += (first ? "" : ".PP\n") + roff_escape(t) + "\n";
    first = false;
  }
  return out;
}

std::string examples(std::initializer_list<Row> rows) {
  std::string out;
  for (const Row& r : rows) out += ".PP\n" + roff_escape(r.text) + "\n.PP\n.RS\n.nf\n" + roff_escape(r.term) + "\n.fi\n.RE\n";
  return out;
}

// The window's keys, one item per row of their table.
std::string keys_table() {
  // Reads the same WINDOW_KEYS table as retrace_help_footer, so a key added there appears both in
  // the manual page and in --help.
  std::string out;
  for (const KeyRow& r : WINDOW_KEYS)
    out += ".TP\n\\fB" + roff_escape(std::string(r.label)) + "\\fR\n" + roff_escape(std::string(r.help)) + "\n";
  return out;
}

// The settings file's keys: the options it remembers (configurable in CLI11's terms).
std::vector<std::string> remembered_options(const CLI::App& app) {
  // Keeps definition order and takes the first long name, which is the key without its dashes.
  // add_options sets the configurable mark from a row's remembered field. CLI11 marks options
  // configurable unless told otherwise, so the test for an empty group is needed to keep hidden
  // flags such as --man out of the list.
  std::vector<std::string> keys;
  for (const CLI::Option* opt : app.get_options())
    if (opt->get_configurable() && !opt->get_lnames().empty() && !opt->get_group().empty() &&
        opt != app.get_help_ptr() && opt != app.get_version_ptr())
      keys.push_back(opt->get_lnames().front());
  return keys;
}

// Gives "a, b, c" for the FILES section, and an empty string when nothing is remembered. The help
// footer joins the same names itself, with "and" before the last.
std::string remembered_keys(const CLI::App& app) {
  std::string out;
  for (const std::string& key : remembered_options(app)) out += (out.empty() ? "" : ", ") + key;
  return out;
}

// Words joined by spaces into lines of at most width characters.
std::string wrapped(const std::string& text, size_t width) {
  // Fills lines greedily. With width 5, "aa bb cc" first builds "aa bb", since 2 + 1 + 2 is not
  // above 5; adding "cc" would make 8, so the line is flushed and the result is "aa bb", a
  // newline, "cc". The last line gets no newline.
  std::string out, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    // The last word has no space after it, so it runs to the end of the text.
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // The 1 counts the joining space. A word longer than width is put on a line of its own uncut,
    // and the test for an empty line keeps a blank line from being written before it.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space. After the last word this is one past the size, which ends the loop.
    start = end + 1;
  }
  return out + line;
}

}  // namespace

// The options must already be added to app when this runs, because the settings sentence is made
// from what app holds at that moment.
std::string retrace_help_footer(const CLI::App& app) {
  std::string out = "Keys in the window:\n";
  for (const KeyRow& r : WINDOW_KEYS) {
    std::string label = "  " + std::string(r.label);
    // Brings the help texts to column 34, counting the two spaces of indent. A three-letter label
    // is 5 long and gets 29 spaces; one that reaches 34 or more gets two spaces, so it still
    // stands apart from its help. The size test also keeps the unsigned subtraction from wrapping
    // round.
    label += label.size() < 34 ? std::string(34 - label.size(), ' ') : "  ";
    out += label + std::string(r.help) + "\n";
  }
  const std::vector<std::string> keys = remembered_options(app);
  std::string list;
  // Testing i == 0 first means a single key gets no "and". Three keys give "a, b and c", and two
  // give "a and b".
  for (size_t i = 0; i < keys.size(); ++i)
    list += (i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ") + keys[i];
  // The sentence is joined before wrapping because the length of the key list is not fixed; lines
  // break at spaces, at 100 characters or fewer.
  return out + wrapped("Settings: " + list + " are read from $XDG_CONFIG_HOME/retrace/retrace.ini (window runs only) "
                       "when it exists; --save-settings or --setup write it.", 100);
}

// Fills in a ManPage and leaves the OPTIONS section to man_page, which takes it from app. Sections
// in before_options come ahead of OPTIONS and those in after_options behind it, in the order they
// are pushed here.
std::string retrace_man_page(const CLI::App& app, const std::string& version) {
  ManPage page;
  page.name = "retrace";
  // Section 6 also makes man_page write "Games" in the title line. The reference in the tool's SEE
  // ALSO, retrace(6), has to agree with it.
  page.section = 6;
  page.summary = "play the 1990s PC demonstration, exactly, on today's desktop";
  // Already roff, with its own font changes; passing it through roff_escape would print the
  // backslashes.
  page.synopsis = "\\fBretrace\\fR [\\fIOPTIONS\\fR]";
  // Plain text: paragraphs escapes it, so hyphens and backslashes are written here as the reader
  // should see them.
  page.description = paragraphs({
      "retrace plays a real-time audiovisual demonstration: 320x200 pictures in 256 colours paced "
      "by the 70.086 Hz retrace, environment-mapped 3D objects, zooms and fades, 21 scenes driven "
      "by a tracker module whose sync commands move the picture. It runs in a window, full screen, "
      "or headless to a video file, and is exact to the last pixel.",
      "With no options it reads vastsong.xm and vastel.dat (see FILES), prints its greeting, plays "
      "in a window with sound and ends with its farewell. A key is noticed at the music's next sync "
      "command.",
  });
  page.before_options.push_back({"KEYS", keys_table()});
  // The remembered keys come from app, so this list follows the option table. The folder search is
  // a paragraph after the table, and its .PP and final newline are added by hand because
  // roff_escape adds neither.
  page.after_options.push_back(
      {"FILES",
       table({
           {"vastsong.xm", "the music, an XM module; its effect W commands synchronise the picture"},
           {"vastel.dat", "the data archive: the pictures, textures and meshes"},
           {"$XDG_CONFIG_HOME/retrace/retrace.ini", "remembered settings (default ~/.config/retrace/retrace.ini), "
                                                    "read by window runs only; written by --save-settings or "
                                                    "--setup; the command line overrides them. A # after a "
                                                    "space starts a comment; a bad line is reported with the "
                                                    "file and line and ignored, and the run plays. Keys: " +
                                                    remembered_keys(app)},
       }) +
           ".PP\n" +
           roff_escape("With --data DIR both are read from DIR. Otherwise they are read from the current "
                       "folder when either of them is there. When neither is, the first of these folders that "
                       "holds both is used: the folder data beside the program's executable, $XDG_DATA_HOME/retrace (default ~/.local/share/retrace), each "
                       "folder of $XDG_DATA_DIRS followed by /retrace (default /usr/local/share/retrace and "
                       "/usr/share/retrace), then " RETRACE_INSTALLED_DATA
                       ". The two files always come from the same folder. --version names the folder "
                       "chosen; when none has them, the folders searched follow the \"not found\" message.") +
           "\n"});
  // The installed folder is spliced in from RETRACE_INSTALLED_DATA, as in FILES, so both sections
  // name the same path.
  page.after_options.push_back(
      {"ENVIRONMENT", table({
                          {"XDG_DATA_HOME, XDG_DATA_DIRS, HOME", "where the data files are looked for (see FILES)"},
                          {"XDG_CONFIG_HOME", "where the remembered settings are (see FILES)"},
                          {"RETRACE_NO_INSTALLED_DATA", "when set and not empty, neither the data folder beside the "
                                                        "program nor the installed one, " RETRACE_INSTALLED_DATA
                                                        ", is searched"},
                          {"SDL_AUDIODRIVER, SDL_VIDEODRIVER", "SDL's choice of sound and display drivers"},
                      })});
  // The times, positions and limits here are fixed text, not derived from the parser or the scene
  // table. A change to either has to be carried over by hand, for instance to p20r62, the end of
  // the last scene.
  page.after_options.push_back(
      {"START AND END POINTS",
       paragraphs({
           "--start and --end take a time of the music or a music position. A time is M:SS or H:MM:SS "
           "as the heads-up line and media players show it (1:30 is a minute and a half; the fields after "
           "the first have two digits; a fraction may follow, 1:30.25), or seconds with or without an s "
           "(90, 90.25s). A position is pPOS or pPOSrROW: order position POS, row ROW (p15, p15r32). "
           "Earlier versions read 15:0 as position 15 row 0; the colon now always means a time, and the "
           "message for such a text names its new spelling.",
           "Each takes effect at the first music status read at or after its point. A point past the "
           "song, a start not before the end of the last scene (p20r62) or an end not after the start "
           "(or the beginning) ends with status 2.",
       })});
  // Hand-written too, and the order is the order printed: success, the early end, then the
  // failures found before the start.
  page.after_options.push_back(
      {"EXIT STATUS", table({
                          {"0", "the demonstration played to its end, or to --end (or --help, --version)"},
                          {"255", "ended early (Esc, the window closed, Ctrl+C, SIGTERM, SIGHUP) or failed while "
                                  "running: a data file missing, damaged or not a regular file, a song that ends or "
                                  "loops before the last scene's end, a music player failure, an output that could "
                                  "not be written (standard output too), ffmpeg ending, stopped or hung while it "
                                  "records"},
                          {"2", "a bad command line: an unknown option, a missing or bad value, a bad --keys "
                                "list, a bad --start or --end, an output path whose folder "
                                "is missing or not writable (--save-settings: cannot be made), an output that is "
                                "a file the run reads or another output, an unknown video "
                                "extension, a bad --height, --fps, --crf or --preset, recording options that do "
                                "not go together (--height with --scale, --crf without a .mp4), a --data folder "
                                "that cannot be entered, a --replay trace that cannot be read or followed"},
                          {"1", "a platform failure before the start: no window could be opened (try "
                                "--headless), no audio device list, no ffmpeg for --video; or --replay found a "
                                "line that differs from the trace"},
                      })});
  // In these rows the command comes first and its introduction second, which examples turns round
  // on the page. Commands are plain text; their hyphens become \- so that they print as real minus
  // signs that can be copied into a shell.
  page.after_options.push_back(
      {"EXAMPLES", examples({
                       {"retrace --fullscreen", "Play full screen with sound, with the installed content:"},
                       {"retrace --headless --video demo.mkv", "Record a lossless video, faster than real time:"},
                       {"retrace --headless --video demo.avi", "Record the palette indices and the music exactly, "
                                                               "for keeping:"},
                       {"retrace --headless --video demo.mp4 --fps 60 --height 1080 --pad",
                        "Record for a video site: 60 frames a second, 1920x1080 with square pixels:"},
                       {"retrace --headless --keys 27@2; echo $?",
                        "Run headless and press Esc after 2 seconds of music (prints 255):"},
                   })});
  // Written directly as roff, so the hyphen is escaped by hand and the closing newline is part of
  // the string.
  page.after_options.push_back({"SEE ALSO", "\\fBretrace\\-tool\\fR(1)\n"});
  return man_page(app, page, version);
}

// Has no before_options: the COMMANDS section, which man_page builds from the app's subcommands,
// carries the details, and the text here covers what their descriptions leave out.
std::string tool_man_page(const CLI::App& app, const std::string& version) {
  ManPage page;
  page.name = "retrace-tool";
  // Any section other than 6 gets the title "User Commands" from man_page.
  page.section = 1;
  page.summary = "make and inspect the data files of retrace";
  page.synopsis = "\\fBretrace\\-tool\\fR \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]";
  // The file counts and sizes are literal text and must be kept in step with the archive's
  // contents by hand. The doubled backslash near the end is one character in the string, which
  // roff_escape turns into \e so that it prints as a backslash.
  page.description = paragraphs({
      "retrace-tool makes the built-in content of retrace(6) (vastel.dat and vastsong.xm), packs and "
      "unpacks the data archive and converts its pictures and meshes, so that any of them can be "
      "replaced by one's own.",
      "The archive must hold 26 PCX pictures (320x200, 8 bits, 256 colours; title.pcx 320x81, "
      "kerrokst.pcx 30x200), the 256x256 textures texture.pcx and texture1.pcx, and the meshes "
      "moog.r3d, torvake.r3d, palikka.r3d and spike.r3d.",
      "Pictures, PNG or PCX, may be at most 4096 pixels wide and 4096 high (16 M pixels); a file "
      "claiming a larger size is refused before anything is allocated for it.",
      "extract and assets never replace a file, folder or link already in DIR unless --force is "
      "given; --force writes each file under a temporary name and renames it over the old one, so "
      "that a link is replaced, never written through. extract writes the entries' order into "
      "DIR/entry-order.txt, which pack reads back, and refuses, before writing anything, entries whose "
      "names cannot be file names in DIR (empty, . or .., holding / or \\, a newline or another control "
      "byte, beginning or ending with a space).",
  });
  // These statuses belong to the tool; 1 and 2 are described differently on retrace's page, so the
  // two tables are not shared.
  page.after_options.push_back(
      {"EXIT STATUS", table({
                          {"0", "the command did its work"},
                          {"1", "it failed; the reason is on standard error"},
                          {"2", "a bad command line: an unknown command or option, a missing argument or value"},
                      })});
  page.after_options.push_back(
      {"EXAMPLES", examples({
                       {"retrace-tool assets ~/.local/share/retrace",
                        "Write the built-in content where retrace finds it (--force replaces the files already "
                        "there):"},
                       {"retrace-tool extract vastel.dat pictures && retrace-tool pack pictures vastel.dat",
                        "Unpack the archive, then pack it again, for instance after replacing a picture:"},
                   })});
  // The counterpart of the reference on retrace's page; the section number must match the one set
  // in retrace_man_page.
  page.after_options.push_back({"SEE ALSO", "\\fBretrace\\fR(6)\n"});
  return man_page(app, page, version);
}
