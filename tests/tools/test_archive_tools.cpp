/*
 * Exercises packing, listing and extracting archives through the tool's command functions, and
 * reads the raw bytes back to check the layout. The tests that touch the disk build their input
 * folders in a ScratchDir, run a command and compare the resulting files, messages or directory
 * records with what went in. The fixtures share one layout: a 14-byte header whose last four bytes
 * give the directory's end in decimal, then 30 bytes for each entry, then the entries' data. Where
 * a pack must be refused, the tests mostly look at the message as well as the ToolError, because
 * several different checks raise that same type.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "content/content.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/pcx_file.h"
#include "tool/png_file.h"
#include "tool_test_support.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A PCX picture of one colour.
std::vector<uint8_t> pcx_of(int width, int height, uint8_t colour) {
  // The size goes into the PCX header, so a test can build a picture whose size disagrees with
  // what its name calls for.
  IndexedImage image(width, height);
  std::fill(image.pixels.begin(), image.pixels.end(), colour);
  return encode_pcx(image);
}

TEST(Archive, PackListExtractRoundTripsByteForByte) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "in");
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"long_way.pcx", pcx_of(320, 200, 0xC7)},   // 12 characters, no NUL
      {"texture.pcx", pcx_of(256, 256, 1)},
      {"texture1.pcx", pcx_of(256, 256, 2)},     // a longer name that starts like another
      {"a.r3d", std::vector<uint8_t>(8, 0)},
      {"tiny.pcx", pcx_of(3, 2, 4)},             // a name the program does not read: its header's size
  };
  for (const auto& [name, data] : files) write_file_bytes(dir / ("in/" + name), data);
  // The order list covers only two of the five files, with an empty line and a CRLF ending in it:
  // neither may turn into an entry name or become part of one.
  write_file_bytes(dir / "order.txt", bytes_of("texture1.pcx\n\nlong_way.pcx\r\n"));

  // Partial is on because these five files are far from the full set that pack otherwise demands.
  command_pack(dir / "in", dir / "out.dat", dir / "order.txt", true);
  const std::vector<uint8_t> archive = read_file_bytes(dir / "out.dat");
  const std::vector<DirectoryRecord> records = read_directory(archive);
  ASSERT_EQ(records.size(), files.size());
  // The order file first, the rest in name order.
  const char* expected_order[] = {"texture1.pcx", "long_way.pcx", "a.r3d", "texture.pcx", "tiny.pcx"};
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].name, expected_order[i]);
  // The directory's end sits in bytes 10 to 13 as zero-padded decimal, and the first entry's data
  // start right there.
  EXPECT_EQ(std::string(archive.begin() + 10, archive.begin() + 14), "0164");   // 14 + 5 * 30
  EXPECT_EQ(records[2].kind, ENTRY_KIND_OBJECT);
  EXPECT_EQ(records[0].kind, ENTRY_KIND_PICTURE);

  std::ostringstream listing;
  command_list(dir / "out.dat", listing);
  std::istringstream lines(listing.str());
  std::string header, name;
  // The column titles are dropped first. After that the rows are read as four tokens separated by
  // white space, so a further column in the listing would shift the fields and fail here.
  std::getline(lines, header);
  for (const DirectoryRecord& r : records) {
    std::string kind;
    uint32_t length, offset;
    ASSERT_TRUE(bool(lines >> name >> kind >> length >> offset)) << listing.str();
    EXPECT_EQ(name, r.name);
    EXPECT_EQ(kind, r.kind == ENTRY_KIND_OBJECT ? "object" : "picture");
    EXPECT_EQ(length, r.length);
    EXPECT_EQ(offset, r.offset);
  }
  EXPECT_EQ(records[1].length, pcx_of(320, 200, 0xC7).size());
  // Data follow in directory order without gaps: the second entry begins at 164 plus the first
  // one's length.
  EXPECT_EQ(records[1].offset, 164u + records[0].length);

  // An empty name list extracts every entry.
  command_extract(dir / "out.dat", dir / "all", {});
  for (const auto& [name, data] : files) EXPECT_EQ(read_file_bytes(dir / ("all/" + name)), data) << name;
  command_extract(dir / "out.dat", dir / "one", {"texture.pcx"});
  EXPECT_EQ(read_file_bytes(dir / "one/texture.pcx"), pcx_of(256, 256, 1));
  // Names must match whole. A comparison that stopped at the shared start "texture" would have
  // brought this file out too.
  EXPECT_FALSE(std::filesystem::exists(dir / "one/texture1.pcx"));
  EXPECT_THROW(command_extract(dir / "out.dat", dir / "none", {"missing.pcx"}), ToolError);
}

TEST(Archive, RefusesBadNamesAndKinds) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "long");
  write_file_bytes(dir / "long/thirteen_c.pcx", bytes_of("x"));   // 14 characters
  try {
    command_pack(dir / "long", dir / "out.dat", "");
    FAIL() << "a 14-character name was packed";
  } catch (const ToolError& e) {
    // The text is checked because this folder also lacks the program's entries, which raises a
    // ToolError of its own.
    EXPECT_NE(std::string(e.what()).find("at most 12 characters"), std::string::npos) << e.what();
  }
  std::filesystem::create_directories(dir / "kind");
  write_file_bytes(dir / "kind/notes.txt", bytes_of("x"));
  EXPECT_THROW(command_pack(dir / "kind", dir / "out.dat", ""), ToolError);
  std::filesystem::create_directories(dir / "ok");
  write_file_bytes(dir / "ok/a.pcx", bytes_of("x"));
  write_file_bytes(dir / "order.txt", bytes_of("b.pcx\n"));
  // The order file names b.pcx, which the folder does not hold. Partial is on so that the lack of
  // the program's entries does not cause the refusal.
  EXPECT_THROW(command_pack(dir / "ok", dir / "out.dat", dir / "order.txt", true), ToolError);
}

// Extract then pack, with no --order: the order file extract writes keeps the entry order, so
// the built-in archive comes back byte for byte although its order is not the names' order.
TEST(Archive, ExtractThenPackGivesTheSameArchive) {
  ScratchDir dir;
  const std::vector<uint8_t> built_in = make_archive();
  write_file_bytes(dir / "vastel.dat", built_in);
  command_extract(dir / "vastel.dat", dir / "entries", {});
  EXPECT_EQ(read_file_bytes(dir / ("entries/" + std::string(ORDER_FILE_NAME))).size() > 0, true);
  // The empty order path makes pack fall back on the order file that extract left in the folder.
  command_pack(dir / "entries", dir / "again.dat", "");
  EXPECT_TRUE(read_file_bytes(dir / "again.dat") == built_in);
}

// A folder without every entry the program reads would stop the run at the first one missing:
// pack refuses it and names what is missing, or with partial packs it and says so.
TEST(Archive, PackRefusesAFolderThatLacksEntriesUnlessPartial) {
  ScratchDir dir;
  write_file_bytes(dir / "vastel.dat", make_archive());
  command_extract(dir / "vastel.dat", dir / "all", {});
  std::filesystem::create_directories(dir / "none");
  command_extract(dir / "vastel.dat", dir / "pictures", {"vastela.pcx", "title.pcx"});
  // Without a recursive option, copy creates no_moog and takes the files directly inside the
  // source folder.
  std::filesystem::copy(dir / "all", dir / "no_moog");
  std::filesystem::remove(dir / "no_moog/moog.r3d");
  // The order file copied along still lists moog.r3d, and an order that names an absent file is
  // refused even with partial, so it has to go too.
  std::filesystem::remove(dir / ("no_moog/" + std::string(ORDER_FILE_NAME)));
  struct Case {
    const char* folder;
    const char* missing;   // the start of the list in the message; nullptr: nothing is missing
  };
  // The lists follow the archive's entry order. The pictures folder holds the first entry,
  // vastela.pcx, and title.pcx, so 32 - 2 = 30 are missing and the list begins with the second
  // entry, long_way.pcx.
  for (const Case& c : {Case{"all", nullptr}, Case{"none", "lacks 32 of the 32 entries retrace reads (vastela.pcx, "},
                        Case{"pictures", "lacks 30 of the 32 entries retrace reads (long_way.pcx, "},
                        Case{"no_moog", "lacks 1 of the 32 entries retrace reads (moog.r3d)"}}) {
    SCOPED_TRACE(c.folder);
    const std::string out = dir / (std::string(c.folder) + ".dat");
    std::ostringstream messages;
    // The complete folder must pack without partial, without a message and back to the original
    // bytes. There is no refusal to test, so the loop moves on.
    if (!c.missing) {
      command_pack(dir / c.folder, out, "", false, &messages);
      EXPECT_EQ(messages.str(), "");
      EXPECT_TRUE(read_file_bytes(out) == read_file_bytes(dir / "vastel.dat"));
      continue;
    }
    try {
      command_pack(dir / c.folder, out, "", false, &messages);
      ADD_FAILURE() << "packed";
    } catch (const ToolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.missing), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("--partial"), std::string::npos) << e.what();
    }
    // This has to be checked before the partial pack below, which writes to the same path.
    EXPECT_FALSE(std::filesystem::exists(out));
    command_pack(dir / c.folder, out, "", true, &messages);
    EXPECT_TRUE(std::filesystem::exists(out));
    // rfind with position 0 tests for a prefix. The refused call was given the same stream, so
    // this also shows that it put nothing in front of the warning.
    EXPECT_EQ(messages.str().rfind("retrace-tool: warning: ", 0), 0u) << messages.str();
    EXPECT_NE(messages.str().find(c.missing), std::string::npos) << messages.str();
  }
}

TEST(Archive, PackRefusesPicturesThatAreNotWhatTheirNameNeeds) {
  ScratchDir dir;
  // 320 x 81 = 25920 pixels is the size title.pcx needs. Under the name tausta.pcx, which needs
  // 320 x 200 = 64000, the same bytes are too few.
  const std::vector<uint8_t> good = pcx_of(320, 81, 5);
  IndexedImage small(8, 8);
  write_png_indexed(dir / "p.png", small);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* message;
  };
  const Case cases[] = {
      {"title.pcx", read_file_bytes(dir / "p.png"), "\"title.pcx\" is a PNG picture, not a PCX one"},
      {"title.pcx", bytes_of("short"), "\"title.pcx\" is not a 256-colour PCX picture"},
      {"title.pcx", pcx_of(320, 80, 5), "\"title.pcx\": its pixel data end after 25600 of the 25920 pixels"},
      {"tausta.pcx", good, "\"tausta.pcx\": its pixel data end after 25920 of the 64000 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The folder is emptied for each case, so that the file left by the case before cannot be the
    // one refused.
    std::filesystem::remove_all(dir / "in");
    std::filesystem::create_directories(dir / "in");
    write_file_bytes(dir / ("in/" + std::string(c.name)), c.data);
    try {
      command_pack(dir / "in", dir / "out.dat", "", true);
      ADD_FAILURE() << "packed";
    } catch (const ToolError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"));
  }
  // The last case left its file behind. The same bytes are now packed under the name they fit,
  // which shows that the name decides what is accepted.
  std::filesystem::remove(dir / "in/tausta.pcx");
  write_file_bytes(dir / "in/title.pcx", good);
  EXPECT_NO_THROW(command_pack(dir / "in", dir / "out.dat", "", true));
}

TEST(Archive, DecimalFieldsAcceptSpacesAndZeros) {
  // With one entry the directory ends at 14 + 30 = 44, written "0044", so blanking two characters
  // leaves "  44".
  std::vector<uint8_t> a = build_archive({{"x.pcx", 1, bytes_of("abc")}});
  // Space padding instead of zero padding reads the same.
  for (size_t i = 0; i < 2; ++i) a[10 + i] = ' ';
  // The length is an eight-character field at byte 14 of the record. Blanking seven of them leaves
  // the final 3.
  for (size_t i = 14 + 14; i < 14 + 14 + 7; ++i) a[i] = ' ';
  const std::vector<DirectoryRecord> records = read_directory(a);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].length, 3u);
  EXPECT_EQ(entry_data(a, records[0]), bytes_of("abc"));
}

TEST(Archive, DamagedArchivesAreRefusedWithAMessage) {
  // This archive is 44 + 6 = 50 bytes long with its data at the very end, so cutting off a single
  // byte already leaves the entry incomplete.
  const std::vector<uint8_t> good = build_archive({{"x.pcx", 1, bytes_of("abcdef")}});
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"shorter than the header", [](std::vector<uint8_t>& a) { a.resize(12); }},
      {"directory end beyond the file", [](std::vector<uint8_t>& a) { std::memcpy(&a[10], "9990", 4); }},
      {"directory end below 14", [](std::vector<uint8_t>& a) { std::memcpy(&a[10], "0010", 4); }},
      {"letters in a number", [](std::vector<uint8_t>& a) { a[14 + 20] = 'x'; }},
      // The program reads "003>" as the right directory end, 44; the tools accept only digits.
      {"a non-digit in the header", [](std::vector<uint8_t>& a) { std::memcpy(&a[10], "003>", 4); }},
      {"entry beyond the end", [](std::vector<uint8_t>& a) { a.resize(a.size() - 1); }},
      {"offset beyond the end", [](std::vector<uint8_t>& a) { std::memcpy(&a[14 + 22], "99999999", 8); }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so faults do not add up.
    std::vector<uint8_t> a = good;
    c.damage(a);
    EXPECT_THROW(read_directory(a), ToolError) << c.what;
  }
  EXPECT_NO_THROW(read_directory(good));
  // The character '>' lies 14 above '0', so the lenient decoder gets 3 * 10 + 14 = 44.
  EXPECT_EQ(decode_decimal(reinterpret_cast<const uint8_t*>("003>"), 4), 44);
}

}  // namespace
