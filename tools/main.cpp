// retrace-tool: the data archive, picture and mesh converters, and the built-in content.
#include <CLI/CLI.hpp>

#include <iostream>

#include "tool/commands.h"
#include "tool/error.h"
#include "tool/image.h"
#include "base/quoted.h"
#include "demo/command_line.h"
#include "demo/man_page.h"

int main(int argc, char** argv) {
  // The exit status 1 promised here comes from the two handlers at the end of main, and 0 from its
  // last line; command line errors return before any command runs.
  CLI::App app{"retrace-tool: make and inspect the demonstration's data files\n"
               "Pictures (PNG and PCX) of at most 4096x4096 pixels; larger ones are refused.\n"
               "Exit status: 0 done, 1 the command failed, 2 a bad command line."};
  // Exactly one subcommand must be given, so the chain of tests at the end finds one to run.
  app.require_subcommand(1);
  // Has to come before the subcommands are added, because each one copies these option defaults
  // when it is created. Values held by the variables at that moment then show up as defaults in
  // the help.
  app.option_defaults()->always_capture_default();

  // The options hold references to these variables and fill them during the parse, so they must
  // live until then. Several subcommands bind the same variable, which works because only one
  // subcommand is accepted per run.
  std::string dir, out, archive, in, order, palette;
  std::vector<std::string> names;
  // 0 stands for "not given": the range check on --width and --height starts at 1, so a user
  // cannot enter it.
  int width = 0, height = 0;
  double scale = 0;

  CLI::App* pack = app.add_subcommand("pack", "pack the .pcx and .r3d files of a folder into an archive");
  pack->add_option("DIR", dir, "folder of entries")->required();
  pack->add_option("OUT", out, "archive to write, e.g. vastel.dat")->required();
  pack->add_option("--order", order, "file naming the entries in directory order, one a line")->type_name("FILE");
  bool partial = false;
  pack->add_flag("--partial", partial, "pack a folder that lacks entries retrace reads (by default it is refused)");

  CLI::App* list = app.add_subcommand("list", "list an archive's entries: name, kind, length, offset");
  list->add_option("ARCHIVE", archive)->required();

  CLI::App* extract = app.add_subcommand("extract", "write an archive's entries (all, or those named) and entry-order.txt to a folder; "
                                                   "names that cannot be file names are refused");
  extract->add_option("ARCHIVE", archive)->required();
  extract->add_option("DIR", dir)->required();
  // Takes the words that follow ARCHIVE and DIR; with none, the vector stays empty, which asks for
  // all entries.
  extract->add_option("NAME", names, "entries to extract");
  // Bound by both extract and assets, each with its own help text.
  bool force = false;
  extract->add_flag("--force", force, "replace files of the same names in DIR (by default nothing in DIR is replaced)");

  CLI::App* pcx2png = app.add_subcommand("pcx2png", "convert a 256-colour PCX picture (at most 4096x4096) to PNG");
  pcx2png->add_option("IN", in)->required();
  pcx2png->add_option("OUT", out)->required();
  CLI::Option* width_option =
      pcx2png->add_option("--width", width, "picture width (default: the PCX header's)")->check(CLI::Range(1, MAX_PICTURE_SIDE));
  CLI::Option* height_option = pcx2png->add_option("--height", height, "picture height (default: the PCX header's)")
                                   ->check(CLI::Range(1, MAX_PICTURE_SIDE));
  // One without the other is a bad command line, not a failed conversion.
  width_option->needs(height_option);
  // needs works in one direction only, so each option has to name the other.
  height_option->needs(width_option);

  CLI::App* png2pcx = app.add_subcommand("png2pcx", "convert a PNG picture (at most 4096x4096) to a 256-colour PCX");
  png2pcx->add_option("IN", in)->required();
  png2pcx->add_option("OUT", out)->required();
  png2pcx->add_option("--palette", palette, "PCX whose palette a true-colour PNG is mapped to (nearest colour)");

  CLI::App* obj2r3d = app.add_subcommand("obj2r3d", "convert a Wavefront OBJ mesh to an R3D object");
  obj2r3d->add_option("IN", in)->required();
  obj2r3d->add_option("OUT", out)->required();
  // Without the option scale stays 0, which asks for the fit to the built-in radius. The empty
  // default string keeps that 0 out of the help, where it would read as a real factor.
  obj2r3d->add_option("--scale", scale, "factor applied to the coordinates before rounding "
                                        "(default: fit the mesh to the radius of the built-in moog)")
      ->capture_default_str()->default_str("");

  CLI::App* assets = app.add_subcommand("assets", "write the built-in vastel.dat and vastsong.xm into a folder");
  assets->add_option("DIR", dir)->required();
  assets->add_flag("--force", force, "replace vastel.dat and vastsong.xm when DIR has them (by default they are kept)");

  // Starting from a fixed seed makes a run without --seed repeatable as well.
  uint64_t seed = 1;
  CLI::App* random = app.add_subcommand("random", "write seeded test content (pictures, meshes, song) into a folder");
  random->add_option("DIR", dir)->required();
  random->add_option("--seed", seed, "the same seed gives the same files");
  bool steady = false;
  random->add_flag("--steady", steady, "a song that keeps one pace: no tempo change, row delay or break");
  CLI::App* icon = app.add_subcommand("icon", "write the application icon (PNG at 48, 128, 256 px and SVG) into a folder");
  icon->add_option("DIR", dir)->required();

  CLI::App* sheet = app.add_subcommand("sheet", "draw all pictures of an archive onto one labelled PNG");
  sheet->add_option("ARCHIVE", archive)->required();
  sheet->add_option("OUT", out)->required();

  app.set_version_flag("--version", std::string("retrace-tool ") + RETRACE_VERSION);
  add_man_flag(app, tool_man_page, RETRACE_VERSION);
  // A first word that is no command: name the commands there are.
  const std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
  // Looks at the first word before the parser does, so that the message can list the commands.
  // Words starting with '-' are left to the parser, which lets --help and --version through. argc
  // is tested first because argv[1] is no usable string when there are no arguments.
  if (argc < 2 || (argv[1][0] != '-' && !find_subcommand(app, argv[1]))) {
    std::string known;
    // The separator goes in front of each name but the first, giving "pack, list, extract" and so
    // on in the order of registration.
    for (const CLI::App* command : commands) known += (known.empty() ? "" : ", ") + command->get_name();
    if (argc < 2) std::cerr << "retrace-tool: a command is needed: " << known << " (see retrace-tool --help)\n";
    else std::cerr << "retrace-tool: unknown command " << ::quoted(argv[1]) << "; the commands are " << known << '\n';
    return EXIT_BAD_COMMAND_LINE;
  }
  // A negative status means that a command is to be run. Zero has to end the program too, so the
  // test is >= 0 and not != 0.
  if (const int status = parse_command_line(app, argc, argv, "retrace-tool"); status >= 0) return status;
  try {
    // A subcommand converts to true when the parse met it. Listings and the mesh converter's
    // report go to standard output, while pack gets the error stream for its messages.
    if (*pack) command_pack(dir, out, order, partial, &std::cerr);
    else if (*list) command_list(archive, std::cout);
    else if (*extract) command_extract(archive, dir, names, force);
    else if (*pcx2png) command_pcx2png(in, out, width, height);
    else if (*png2pcx) command_png2pcx(in, out, palette);
    else if (*obj2r3d) command_obj2r3d(in, out, scale, std::cout);
    else if (*assets) command_assets(dir, force);
    else if (*random) command_random(dir, seed, steady);
    else if (*icon) command_icon(dir);
    else if (*sheet) command_sheet(archive, out);
  } catch (const ToolError& error) {
    std::cerr << "retrace-tool: " << error.what() << '\n';
    return 1;
  } catch (const std::exception& error) {
    // Catches what the standard library throws, such as std::bad_alloc or a filesystem error,
    // which would otherwise terminate the program without this message and status.
    std::cerr << "retrace-tool: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
