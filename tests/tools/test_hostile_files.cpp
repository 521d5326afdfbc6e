// Archives, folders and pictures made to harm: extract and assets write only plain new files
// inside their folder, pictures are size-checked before anything is allocated for them, and
// messages quote what they repeat.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "builder/archive_builder.h"
#include "content/content.h"
#include "content/palette.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/palette_map.h"
#include "tool/pcx_file.h"
#include "tool/png_file.h"
#include "tool_test_support.h"

namespace fs = std::filesystem;

namespace {

// Takes the characters as they stand, with no terminating zero added, so that what is written to a
// file and what text_of reads back compare byte for byte.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

std::string text_of(const std::string& path) {
  const std::vector<uint8_t> b = read_file_bytes(path);
  return {b.begin(), b.end()};
}

// Only the pixels are set; the palette stays as the image's constructor leaves it. The result is a
// whole encoded file, so a test can also change bytes of its header afterwards, as the size test
// does with the width.
std::vector<uint8_t> pcx_of(int width, int height, uint8_t colour) {
  IndexedImage image(width, height);
  std::fill(image.pixels.begin(), image.pixels.end(), colour);
  return encode_pcx(image);
}

// The message of the ToolError that f throws; "" when it throws none.
std::string failure_of(const std::function<void()>& f) {
  // Only a ToolError counts as a refusal. Any other exception passes through and fails the test,
  // so a crash of another kind is not taken for a message.
  try {
    f();
  } catch (const ToolError& e) {
    return e.what();
  }
  return "";
}

// An empty part is found in every text, so a case that expects no message at all must compare with
// "" instead.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The cast matters where char is signed: a UTF-8 byte such as 0xc3 would otherwise be negative and
// count as below 0x20. A newline counts as a control byte too, so a message that passes is a
// single line.
bool has_control_bytes(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

// Sorted because a directory iterator gives its entries in no fixed order. Links and folders are
// listed as well as files, so comparing the whole list also catches anything extra left behind.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// An archive of two entries, a file of the user's beside the folder to extract into.
struct ExtractFixture {
  // The members are initialised in the order they are declared, and archive's path is made from
  // dir, so dir must come first.
  ScratchDir dir;
  std::string archive = dir / "x.dat";
  ExtractFixture() {
    // The entries' contents are plain text, not real pictures or meshes: extract is expected to
    // write them out unchanged, whatever the name's extension says.
    write_file_bytes(archive, archive_builder::build({{"a.pcx", 1, bytes_of("entry a")}, {"b.r3d", 3, bytes_of("entry b")}}));
    write_file_bytes(dir / "victim.txt", bytes_of("the user's own"));
    fs::create_directories(dir / "d");
  }
};

// ln -s ../victim.txt d/a.pcx; retrace-tool extract x.dat d: refused, and nothing written; with
// --force the link itself is replaced by the entry.
TEST(HostileExtract, NeverWritesThroughALink) {
  ExtractFixture f;
  // A relative link is resolved from the folder that holds it, so this one leads from d to
  // victim.txt in the scratch folder.
  fs::create_symlink("../victim.txt", f.dir / "d/a.pcx");
  // The empty list of names asks for all the entries, as the forced call further down shows by
  // writing both.
  const std::string refused = failure_of([&] { command_extract(f.archive, f.dir / "d", {}); });
  EXPECT_TRUE(contains(refused, "\"a.pcx\" already exists in \"") &&
              contains(refused, "d\" (give --force to replace it); nothing was written"))
      << refused;
  // b.r3d was free to be written, so its absence shows that the conflicts are looked for over all
  // the entries before the first write.
  EXPECT_EQ(names_in(f.dir / "d"), (std::vector<std::string>{"a.pcx"}));
  EXPECT_EQ(text_of(f.dir / "victim.txt"), "the user's own");

  command_extract(f.archive, f.dir / "d", {}, true);
  // This check and the one on victim.txt are what tell a replaced link from a followed one.
  // Reading d/a.pcx alone would give "entry a" in both cases, since the read would go through the
  // link.
  EXPECT_FALSE(fs::is_symlink(f.dir / "d/a.pcx"));
  EXPECT_EQ(text_of(f.dir / "d/a.pcx"), "entry a");
  EXPECT_EQ(text_of(f.dir / "victim.txt"), "the user's own");
  EXPECT_EQ(names_in(f.dir / "d"), (std::vector<std::string>{"a.pcx", "b.r3d", ORDER_FILE_NAME}));
}

TEST(HostileExtract, KeepsExistingFilesUnlessForced) {
  ExtractFixture f;
  write_file_bytes(f.dir / "d/b.r3d", bytes_of("mine"));
  // The order file is protected like an entry. It is the "1 more" in the message, which names only
  // the first of the files in the way and counts the rest.
  write_file_bytes(f.dir / ("d/" + std::string(ORDER_FILE_NAME)), bytes_of("mine too"));
  const std::string refused = failure_of([&] { command_extract(f.archive, f.dir / "d", {}); });
  EXPECT_TRUE(contains(refused, "\"b.r3d\" and 1 more already exist in \"") &&
              contains(refused, "(give --force to replace them); nothing was written")) << refused;
  EXPECT_EQ(text_of(f.dir / "d/b.r3d"), "mine");
  EXPECT_FALSE(fs::exists(f.dir / "d/a.pcx"));   // nothing at all was written

  command_extract(f.archive, f.dir / "d", {}, true);
  EXPECT_EQ(text_of(f.dir / "d/b.r3d"), "entry b");
  EXPECT_EQ(text_of(f.dir / ("d/" + std::string(ORDER_FILE_NAME))), "a.pcx\nb.r3d\n");
  // A folder in an entry's place is not replaced.
  fs::remove(f.dir / "d/a.pcx");
  // Even an empty folder stays: force covers files and links, and the command must fail rather
  // than remove a directory.
  fs::create_directories(f.dir / "d/a.pcx");
  EXPECT_TRUE(contains(failure_of([&] { command_extract(f.archive, f.dir / "d", {}, true); }), "cannot replace"));
}

// The order file's name is longer than any entry name can be: an entry named order.txt is
// written as an entry like any other, and the order file still lists every entry.
TEST(HostileExtract, TheOrderFileCannotMeetAnEntry) {
  ScratchDir dir;
  // Checked when compiling, so shortening the order file's name to NAME_BYTES characters or fewer
  // stops the build instead of letting an entry take its place.
  static_assert(std::char_traits<char>::length(ORDER_FILE_NAME) > size_t(NAME_BYTES));
  write_file_bytes(dir / "x.dat", archive_builder::build({{"order.txt", 1, bytes_of("entry data")}, {"b.pcx", 1, {}}}));
  command_extract(dir / "x.dat", dir / "d", {});
  EXPECT_EQ(text_of(dir / "d/order.txt"), "entry data");
  // One name to a line in archive order, the last line ended too. b.pcx has no data but is still
  // listed.
  EXPECT_EQ(text_of(dir / ("d/" + std::string(ORDER_FILE_NAME))), "order.txt\nb.pcx\n");
}

// Every name that cannot be a file of its own in the folder is refused before anything is
// written, however far into the directory it comes.
TEST(HostileExtract, RefusesNamesThatCannotBeFileNames) {
  // name is the raw entry name, shown is how the message must print it, quotes included, and
  // reason is the text in the brackets.
  struct Case {
    std::string name;
    const char* shown;
    const char* reason;
  };
  // In shown, a control byte becomes four characters, so a newline reads \x0a, and a backslash is
  // doubled, so that a real backslash cannot be mistaken for the start of such an escape.
  const Case cases[] = {
      {"", "\"\"", "it is empty"},
      {".", "\".\"", "it names a folder"},
      {"..", "\"..\"", "it names a folder"},
      {"../a.pcx", "\"../a.pcx\"", "it holds a slash or backslash"},
      {"..\\a.pcx", "\"..\\\\a.pcx\"", "it holds a slash or backslash"},
      {"a\nb.pcx", "\"a\\x0ab.pcx\"", "it holds a control byte"},
      {"\x1b[31mred.pcx", "\"\\x1b[31mred.pcx\"", "it holds a control byte"},
      {"del\x7f.pcx", "\"del\\x7f.pcx\"", "it holds a control byte"},
      {" a.pcx", "\" a.pcx\"", "it begins or ends with a space"},
      {"a.pcx ", "\"a.pcx \"", "it begins or ends with a space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchDir dir;
    // The bad name comes second, after a good one: a check made entry by entry while writing would
    // already have left good.pcx behind. Entries are counted from 0 in the message, hence "entry
    // 1".
    write_file_bytes(dir / "x.dat", archive_builder::build({{"good.pcx", 1, bytes_of("x")}, {c.name, 1, bytes_of("y")}}));
    const std::string refused = failure_of([&] { command_extract(dir / "x.dat", dir / "d", {}); });
    EXPECT_TRUE(contains(refused, "entry 1 of \"") &&
                contains(refused, std::string(", ") + c.shown + ", cannot be a file name (" + c.reason +
                                      "); nothing was written"))
        << refused;
    // Not even the folder is made when a name is refused.
    EXPECT_FALSE(fs::exists(dir / "d"));
    EXPECT_FALSE(has_control_bytes(refused));
    // The good entry alone can still be had.
    command_extract(dir / "x.dat", dir / "d", {"good.pcx"});
    // The refusal concerns only the entries asked for, so one bad name does not lock up the rest
    // of the archive.
    EXPECT_EQ(text_of(dir / "d/good.pcx"), "x");
  }
}

// Names that are unusual but good file names come back from extract then pack byte for byte.
TEST(HostileExtract, UnusualGoodNamesRoundTripThroughPack) {
  ScratchDir dir;
  // The entries are deliberately not in alphabetical order: sorted by bytes, "-n.r3d" would come
  // first and "z b.pcx" after "order.pcx". Packing in folder order would therefore give a
  // different archive. A space inside a name is allowed, unlike one at either end.
  const std::vector<uint8_t> archive = archive_builder::build({
      {"z b.pcx", 1, pcx_of(3, 2, 1)},
      {"\xc3\xa9t\xc3\xa9.pcx", 1, pcx_of(2, 2, 2)},   // UTF-8
      {"-n.r3d", 3, std::vector<uint8_t>(8, 0)},
      {".hidden.pcx", 1, pcx_of(1, 1, 3)},
      {"order.pcx", 1, pcx_of(1, 1, 4)},
  });
  write_file_bytes(dir / "x.dat", archive);
  command_extract(dir / "x.dat", dir / "d", {});
  command_pack(dir / "d", dir / "again.dat", "", true);
  // Equal bytes mean that the names, the order, the numbers 1 and 3 and the contents all came
  // back. Comparing inside EXPECT_TRUE keeps a failure from printing both archives.
  EXPECT_TRUE(read_file_bytes(dir / "again.dat") == archive);
  // A folder from before, with its order in order.txt, still packs in that order.
  fs::rename(dir / ("d/" + std::string(ORDER_FILE_NAME)), dir / "d/order.txt");
  // The order can come only from order.txt now. The file must also be read as a list and not
  // packed as an entry, or the archive would have one entry too many.
  command_pack(dir / "d", dir / "old.dat", "", true);
  EXPECT_TRUE(read_file_bytes(dir / "old.dat") == archive);
}

// retrace-tool assets DIR keeps the user's own two files (and a link in their place) unless
// --force is given; --force replaces them, never writing through a link.
TEST(HostileAssets, KeepsTheUsersFilesUnlessForced) {
  // Built once and compared with what the command writes in both rounds, which relies on
  // make_archive giving the same bytes on every call.
  const std::vector<uint8_t> built_in = make_archive();
  for (const char* kind : {"files", "links"}) {
    SCOPED_TRACE(kind);
    ScratchDir dir;
    write_file_bytes(dir / "victim.txt", bytes_of("the user's own"));
    fs::create_directories(dir / "d");
    for (const char* name : {"vastel.dat", "vastsong.xm"}) {
      if (std::string(kind) == "files") write_file_bytes(dir / ("d/" + std::string(name)), bytes_of("mine"));
      else fs::create_symlink("../victim.txt", dir / ("d/" + std::string(name)));
    }
    const std::string refused = failure_of([&] { command_assets(dir / "d"); });
    EXPECT_TRUE(contains(refused, "\"vastel.dat\" and 1 more already exist in \"") &&
              contains(refused, "(give --force to replace them); nothing was written")) << refused;
    // In the round with links there is no text of the user's in d to check; there the comparison
    // of victim.txt at the end covers the refused run and the forced one together.
    if (std::string(kind) == "files") {
      EXPECT_EQ(text_of(dir / "d/vastel.dat"), "mine");
    }
    command_assets(dir / "d", true);
    EXPECT_TRUE(read_file_bytes(dir / "d/vastel.dat") == built_in);
    EXPECT_FALSE(fs::is_symlink(dir / "d/vastsong.xm"));
    EXPECT_EQ(text_of(dir / "victim.txt"), "the user's own");
    // Exactly the two files: a temporary file left over from replacing them would show up here.
    EXPECT_EQ(names_in(dir / "d"), (std::vector<std::string>{"vastel.dat", "vastsong.xm"}));
  }
}

// The built program: the option is there, and a refusal is a failure (status 1).
TEST(HostileAssets, TheCommandLineRefusesThenForces) {
  ScratchDir dir;
  // The paths are put in single quotes for the shell, so they must not contain one themselves.
  const std::string tool = "'" + std::string(RETRACE_BINARY_DIR) + "/retrace-tool' assets '" + (dir / "d") + "'";
  const std::string err = dir / "err.txt";
  EXPECT_EQ(std::system((tool + " 2>'" + err + "'").c_str()), 0);
  // The same command again: the first run made the folder and both files, and these now stand in
  // the way. The order of the three runs is therefore part of the test. Each run empties err.txt
  // first, so it holds the last run's messages only.
  EXPECT_NE(std::system((tool + " 2>'" + err + "'").c_str()), 0);
  EXPECT_TRUE(contains(text_of(err), "(give --force to replace them); nothing was written"))
      << text_of(err);
  EXPECT_EQ(std::system((tool + " --force 2>'" + err + "'").c_str()), 0) << text_of(err);
}

// A PNG file from its chunks.
std::vector<uint8_t> chunk(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  // Appends a number with its highest byte first, as PNG stores them: the 13 bytes of an IHDR give
  // 00 00 00 0d.
  const auto put32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
  };
  put32(uint32_t(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), uInt(data.size()))));
  return out;
}

// The size is written as given, without any check, so that a test can claim 0 or 2^31 pixels.
// After it come 8 bits a sample, the colour type, and zeros for the compression, the filter and no
// interlacing.
std::vector<uint8_t> ihdr(uint32_t width, uint32_t height, uint8_t colour_type) {
  std::vector<uint8_t> d;
  for (uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) d.push_back(uint8_t(v >> shift));
  d.insert(d.end(), {8, colour_type, 0, 0, 0});
  return d;
}

// The size in the header and the data are independent arguments, which is how a small file can
// claim a huge picture. Colour type 2 is RGB, matching the three bytes a pixel of zero_rows.
std::vector<uint8_t> png_file(uint32_t width, uint32_t height, const std::vector<uint8_t>& idat) {
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const std::vector<uint8_t>& c : {chunk("IHDR", ihdr(width, height, 2)), chunk("IDAT", idat), chunk("IEND", {})})
    file.insert(file.end(), c.begin(), c.end());
  return file;
}

// rows of an RGB picture, every byte zero, compressed.
std::vector<uint8_t> zero_rows(uint32_t width, uint32_t rows) {
  // Each row is one filter byte, 0 for no filter, and three bytes a pixel: 4 bytes for a width of
  // 1, and 122890 for ten rows of 4096.
  const std::vector<uint8_t> raw(size_t(rows) * (1 + 3 * width), 0);
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  // compress has replaced the upper bound in size with the length it really wrote; without the
  // cut, the unused zeros would go into the IDAT chunk.
  packed.resize(size);
  return packed;
}

TEST(HostilePng, SizesAreCheckedFirstAndDamageFailsFast) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;   // "" for a picture that is read
  };
  // The limit is tried from both sides, 4096 read and 4097 refused, for the width and the height
  // separately. A width of 2^31 must be printed as a positive number, and the two damaged pictures
  // have an allowed size, so they get past the size check and must fail on their data.
  const Case cases[] = {
      {"65535x65535 in 74 bytes", png_file(65535, 65535, zero_rows(1, 1)),
       "is 65535x65535 pixels; retrace-tool handles pictures of at most 4096x4096"},
      {"one column too wide", png_file(4097, 1, zero_rows(4097, 1)), "is 4097x1 pixels"},
      {"one row too high", png_file(1, 4097, zero_rows(1, 4097)), "is 1x4097 pixels"},
      {"2^31 wide", png_file(0x80000000u, 1, zero_rows(1, 1)), "is 2147483648x1 pixels"},
      {"no pixels", png_file(0, 5, zero_rows(1, 1)), "bad picture size 0x5"},
      {"4096x4096 whose data end after 10 rows", png_file(4096, 4096, zero_rows(4096, 10)), "is a damaged PNG file"},
      {"4096x4096 with garbage for data", png_file(4096, 4096, bytes_of("not deflate at all")),
       "is a damaged PNG file"},
      {"the largest size", png_file(4096, 1, zero_rows(4096, 1)), ""},
      {"the largest size", png_file(1, 4096, zero_rows(1, 4096)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file_bytes(dir / "in.png", c.file);
    const std::string message = failure_of([&] { read_png(dir / "in.png"); });
    // An expected "" needs its own branch, because contains would accept whatever message came
    // with it.
    if (*c.message) EXPECT_TRUE(contains(message, c.message)) << message;
    else EXPECT_EQ(message, "");
  }
  // PCX headers are held to the same size.
  std::vector<uint8_t> pcx = pcx_of(2, 2, 0);
  // These two bytes are the number of the last column, lowest byte first. With the first column at
  // 0, 0xffff gives 65535 - 0 + 1 = 65536, one more than 16 bits can hold, so the width must be
  // worked out in a wider type.
  pcx[8] = pcx[9] = 0xff;   // 65536 wide
  EXPECT_TRUE(contains(failure_of([&] { decode_pcx(pcx); }), "is 65536x2 pixels")) << failure_of([&] { decode_pcx(pcx); });
  write_file_bytes(dir / "in.pcx", pcx);
  // The size given by the caller is checked as well: the message names 4097x1, not the 65536x2 of
  // the file's own header.
  EXPECT_TRUE(contains(failure_of([&] { command_pcx2png(dir / "in.pcx", dir / "out.png", 4097, 1); }), "4097x1"));
}

// An Adam7-interlaced PNG through libpng: such pictures are read whole, not row by row.
void write_interlaced(const std::string& path, int width, int height, bool paletted, const std::vector<uint8_t>& pixels,
                      const Palette8& palette) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_TRUE leaves only this function, which must return void for it; the calling test goes
  // on.
  ASSERT_TRUE(f);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[size_t(3 * i)], palette[size_t(3 * i + 1)], palette[size_t(3 * i + 2)]};
  // The palette has to be set before png_write_info, which writes the chunks that come ahead of
  // the picture data.
  if (paletted) png_set_PLTE(png, info, colours, 256);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // Bytes in a row: one index a pixel, or three colour bytes. pixels must hold height times this
  // many.
  const size_t stride = size_t(width) * (paletted ? 1 : 3);
  for (int y = 0; y < height; ++y) rows.push_back(const_cast<uint8_t*>(&pixels[size_t(y) * stride]));
  // libpng splits the rows into the seven Adam7 passes itself here, so the whole picture has to be
  // in memory and each row is given once.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(HostilePng, InterlacedPicturesAreReadWhole) {
  ScratchDir dir;
  std::mt19937 rng(5);
  // Neither side is a multiple of 8, the size of an Adam7 block, so the passes end in partial
  // blocks at the right and bottom. Random pixels make a misplaced one show, and the fixed seed
  // repeats the same picture in each run.
  IndexedImage image(37, 23);
  for (uint8_t& p : image.pixels) p = uint8_t(rng());
  for (uint8_t& v : image.palette) v = uint8_t(rng());
  write_interlaced(dir / "p.png", 37, 23, true, image.pixels, image.palette);
  const PngImage paletted = read_png(dir / "p.png");
  ASSERT_TRUE(paletted.paletted);
  // The indices must come back as stored, not mapped again by colour, and the palette with all its
  // 256 entries.
  EXPECT_EQ(paletted.indexed.pixels, image.pixels);
  EXPECT_EQ(paletted.indexed.palette, image.palette);
  std::vector<uint8_t> rgb(37 * 23 * 3);
  for (uint8_t& v : rgb) v = uint8_t(rng());
  write_interlaced(dir / "c.png", 37, 23, false, rgb, image.palette);
  const PngImage colour = read_png(dir / "c.png");
  EXPECT_FALSE(colour.paletted);
  EXPECT_EQ(colour.rgb, rgb);
}

// The literal search: every colour of the palette, the first of the nearest kept.
uint8_t nearest_by_scanning(const Palette8& palette, int r, int g, int b) {
  // The strict comparison keeps the lowest index when distances are equal, and -1 marks that
  // nothing has been measured yet. The largest distance, 3 * 255 * 255 = 195075, fits easily.
  int best = 0;
  long best_distance = -1;
  for (int c = 0; c < 256; ++c) {
    const long dr = r - palette[3 * c], dg = g - palette[3 * c + 1], db = b - palette[3 * c + 2];
    const long d = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || d < best_distance) best = c, best_distance = d;
  }
  return uint8_t(best);
}

TEST(TrueColourMapping, GivesTheIndexOfTheLiteralSearch) {
  std::mt19937 rng(3);
  // repeats holds only the greys 0, 64, 128 and 192, since 4 * 64 = 256 wraps to 0: black is at 0,
  // 4, 5, 9 and so on, and must map to 0. Grey 32 is as far from 0 as from 64 and also gives 0. In
  // few, grey 101 lies midway between entries 0 (100) and 1 (102) and gives 0, while black gives
  // 2, the first of 254 equal entries.
  Palette8 random_palette, repeats, few;
  for (uint8_t& v : random_palette) v = uint8_t(rng());
  // Colours that repeat and colours at equal distances from many points: the first must win.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) repeats[size_t(3 * i + c)] = uint8_t((i % 5) * 64), few[size_t(3 * i + c)] = i < 2 ? uint8_t(100 + 2 * i) : 0;
  const std::pair<const char*, Palette8> palettes[] = {
      {"built-in", main_palette()}, {"random", random_palette}, {"repeats", repeats}, {"mostly black", few}};
  std::vector<uint8_t> rgb;
  // 300000 bytes are 100000 random colours; the grid below adds 6 * 16 * 256 = 24576 more, with
  // the blue running through all its values.
  for (int i = 0; i < 300000; ++i) rgb.push_back(uint8_t(rng()));
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; ++b) rgb.insert(rgb.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  for (const auto& [name, palette] : palettes) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> mapped = map_to_palette(rgb, palette);
    ASSERT_EQ(mapped.size(), rgb.size() / 3);
    // Mismatches are counted and tested once, so that a broken mapping gives one failure for each
    // palette and not one for each colour.
    size_t wrong = 0;
    for (size_t i = 0; i < mapped.size(); ++i)
      wrong += mapped[i] != nearest_by_scanning(palette, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
    EXPECT_EQ(wrong, 0u);
  }
}

// Untrusted text in a message: quoted, control bytes escaped, cut after 80 bytes.
TEST(HostileMessages, QuoteWhatTheyRepeat) {
  ScratchDir dir;
  // A terminal would act on these bytes and change its window title; in a message they must appear
  // as the visible text \x1b and \x07.
  const std::string escape = "\x1b]0;owned\x07";
  const std::string long_name = escape + std::string(200, 'n');   // a relative path: all of it is quoted
  write_file_bytes(dir / "good.dat", archive_builder::build({{"a.pcx", 1, bytes_of("abc")}}));
  std::vector<uint8_t> beyond = archive_builder::build({{escape, 1, bytes_of("abc")}});
  // One byte short, the archive no longer holds all that its entry claims, so listing it fails
  // with a message that has to repeat the entry's name.
  beyond.pop_back();
  write_file_bytes(dir / "beyond.dat", beyond);
  // The three vertices are good, so reading gets as far as the face, whose third corner is the
  // escape sequence in place of a number.
  write_file_bytes(dir / "corner.obj", bytes_of("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 \x1b[2J\n"));
  write_file_bytes(dir / "notpng.png", bytes_of("plain text"));
  // The header is good and the size small, so the failure comes from the picture data, and the
  // message carries libpng's own words in quotes.
  std::vector<uint8_t> bad_png = png_file(4, 4, bytes_of("garbage"));
  write_file_bytes(dir / "bad.png", bad_png);
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* shown;
  };
  // The functions hold references to the locals above, so they may be run only while this test is
  // still in its body.
  const Case cases[] = {
      {"an archive path", [&] { command_list(long_name, std::cout); }, "\\x1b]0;owned\\x07nnn"},
      {"an entry name", [&] { command_list(dir / "beyond.dat", std::cout); }, "(\"\\x1b]0;owned\\x07\")"},
      {"a name to extract", [&] { command_extract(dir / "good.dat", dir / "d", {escape}); }, "\"\\x1b]0;owned\\x07\" is not in"},
      {"an OBJ face corner", [&] { command_obj2r3d(dir / "corner.obj", dir / "o.r3d", 1, std::cout); }, "\"\\x1b[2J\""},
      {"a PNG path", [&] { command_png2pcx(dir / "notpng.png", dir / "o.pcx", ""); }, " is not a PNG file"},
      {"libpng's reason", [&] { command_png2pcx(dir / "bad.png", dir / "o.pcx", ""); }, " is a damaged PNG file (\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = failure_of(c.run);
    EXPECT_TRUE(contains(message, c.shown)) << message;
    EXPECT_FALSE(has_control_bytes(message)) << message;
    EXPECT_LT(message.size(), 300u) << message;
  }
  // Runs the first case again, so the long path must stay first in the list. The closing quote
  // comes before the dots, which marks them as the message's own and not part of the name.
  EXPECT_TRUE(contains(failure_of(cases[0].run), "nnn\"...")) << "the long path is cut";
}

}  // namespace
