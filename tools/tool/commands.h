// The retrace-tool commands. Each throws ToolError with a message for the user on failure.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// The file extract writes beside the entries: their names in directory order, one a line.
// pack reads it when no --order is given, and never packs it. Its name is longer than the
// 12-byte name field, so that no entry can have it.
inline constexpr const char* ORDER_FILE_NAME = "entry-order.txt";
// The order file's name before that: pack still reads it from folders extracted back then.
inline constexpr const char* OLD_ORDER_FILE_NAME = "order.txt";

// Refuses a folder that lacks entries the program reads unless partial is set; then it says on
// messages which are missing.
void command_pack(const std::string& dir, const std::string& out, const std::string& order_file,
                  bool partial = false, std::ostream* messages = nullptr);
void command_list(const std::string& archive, std::ostream& out);
// Writes nothing unless every chosen entry's name can be a file name; refuses to replace
// anything in dir unless replace is set.
void command_extract(const std::string& archive, const std::string& dir, const std::vector<std::string>& names,
                     bool replace = false);
void command_pcx2png(const std::string& in, const std::string& out, int width, int height);
void command_png2pcx(const std::string& in, const std::string& out, const std::string& palette_file);
// scale <= 0: fitted to the bounding radius of the built-in mesh that out's file name replaces
// (moog.r3d, torvake.r3d, palikka.r3d, spike.r3d), else to the moog's; the summary on messages
// says which.
void command_obj2r3d(const std::string& in, const std::string& out, double scale, std::ostream& messages);
// Refuses to replace vastel.dat or vastsong.xm in dir unless replace is set.
void command_assets(const std::string& dir, bool replace = false);
// Seeded test content unlike the built-in one, the same bytes for the same seed.
void command_random(const std::string& dir, uint64_t seed, bool steady);
void command_sheet(const std::string& archive, const std::string& out);
// The application icon made from the built-in content: retrace-48/128/256.png and retrace.svg.
void command_icon(const std::string& dir);
