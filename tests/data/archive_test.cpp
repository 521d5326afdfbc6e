/*
 * Checks how entries are found in an archive, how its decimal fields are read, and how a failed
 * read ends the program. Most tests build an archive in memory, sometimes overwrite raw bytes in
 * it, and hand it to the reader through the fixture; one works on a real file in a temporary
 * directory. The header has to be read before a lookup, because it sets where the directory search
 * stops. Calls that may end the program run inside run_captured, which gives status -1 for a
 * normal return and otherwise the exit status, along with the printed text.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "data/pcx.h"
#include "render3d/object_mesh.h"
#include "data_fixture.h"
#include "machine/trace.h"
#include "render3d/object3d.h"

using archive_builder::Entry;
using archive_builder::put_text;
using archive_builder::record_position;

namespace {

std::vector<uint8_t> bytes_of(size_t count, uint8_t value) { return std::vector<uint8_t>(count, value); }

// Looks name up and closes the archive again; returns the entry's data offset.
int32_t lookup_offset(const char* name, EntryReader reader = EntryReader::picture) {
  // The entry comes with an open file that the caller must close. A failed lookup ends the program
  // and does not get as far as the close.
  ArchiveEntry e = find_archive_entry(name, reader);
  std::fclose(e.file);
  return e.offset;
}

}  // namespace

// The base fixture switches back to the archive file after each test, so the reader does not keep
// pointing at a vector that is gone.
class ArchiveLookup : public ArchiveFixture {};

// Each record has its own data length, so a match on the wrong one shows. The first dup.r3d is an
// object, yet the picture reader finds it: the lookup goes by name and leaves the kind to its
// caller.
TEST_F(ArchiveLookup, NamesMatchExactlyAndTheFirstOfEqualNamesWins) {
  install(archive_builder::build({
      {"long_way.pcx", ENTRY_KIND_PICTURE, bytes_of(3, 1)},   // 12 characters, no NUL in the field
      {"texture1.pcx", ENTRY_KIND_PICTURE, bytes_of(5, 2)},
      {"texture.pcx", ENTRY_KIND_PICTURE, bytes_of(7, 3)},
      {"dup.r3d", ENTRY_KIND_OBJECT, bytes_of(11, 4)},
      {"dup.r3d", ENTRY_KIND_PICTURE, bytes_of(13, 5)},
  }));
  struct Case {
    const char* name;
    int record;  // -1: not found
  };
  // The names that must fail include shortened ones, another letter case, the empty name, and a
  // 13-character name whose first 12 fill the field of record 1.
  const Case cases[] = {
      {"long_way.pcx", 0}, {"texture1.pcx", 1}, {"texture.pcx", 2}, {"dup.r3d", 3},
      {"texture", -1},     {"texture.pc", -1},  {"texture1.pcx1", -1}, {"TEXTURE.PCX", -1},
      {"long_way.pc", -1}, {"", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = run_captured([&] {
      ArchiveEntry e = find_archive_entry(c.name, EntryReader::picture);
      // For record -1 this position would be meaningless, but the lookup above has then already
      // ended the run.
      const size_t p = record_position(size_t(c.record));
      EXPECT_EQ(e.kind, archive[p + 13] - '0');
      // The expected numbers are read from the raw record: eight digits of length at 14, eight of
      // offset at 22.
      EXPECT_EQ(e.length, std::stoi(std::string(archive.begin() + long(p) + 14, archive.begin() + long(p) + 22)));
      EXPECT_EQ(e.offset, std::stoi(std::string(archive.begin() + long(p) + 22, archive.begin() + long(p) + 30)));
      std::fclose(e.file);
    });
    if (c.record >= 0) {
      EXPECT_EQ(o.status, -1) << o.output;
    } else {
      EXPECT_EQ(o.status, 255);
      EXPECT_EQ(o.output, std::string("\n") + c.name + " not found!\n");
    }
  }
}

// Worked through: "974 " is 9000 + 700 + 40 + 0 = 9740, "1/74" is 1000 - 100 + 70 + 4 = 974, and
// "09:4" is 900 + 100 + 4 = 1004.
TEST_F(ArchiveLookup, DecimalFieldsCountSpacesAsNothingButKeepTheirPlace) {
  struct Case {
    const char* header;
    int32_t directory_end;
  };
  // Any other byte counts its code minus 48 in its place: '/' is -1, ':' is 10.
  const Case headers[] = {{" 974", 974}, {"0974", 974}, {"974 ", 9740}, {"  14", 14},
                          {"0014", 14},  {"1/74", 974}, {"09:4", 1004}};
  for (const Case& c : headers) {
    SCOPED_TRACE(c.header);
    std::vector<uint8_t> a = archive_builder::build({});
    // Makes the archive longer than the largest directory end tried, 9740, since an end beyond the
    // file is refused.
    a.resize(10000, 0);
    put_text(a, 10, c.header);
    install(a);
    EXPECT_EQ(directory_end, c.directory_end);
  }

  struct Field {
    const char* text;
    int32_t value;
  };
  const Field fields[] = {{"   64768", 64768}, {"00064768", 64768}, {"   6476 ", 64760}, {"       0", 0}};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.text);
    std::vector<uint8_t> a = archive_builder::build({{"a.pcx", ENTRY_KIND_PICTURE, {}}});
    // Length and offset get the same text, so the data may end at 64768 + 64768 = 129536, which
    // has to lie inside the archive.
    a.resize(140000, 0);
    put_text(a, record_position(0) + 14, f.text);
    put_text(a, record_position(0) + 22, f.text);
    install(a);
    Outcome o = run_captured([&] {
      ArchiveEntry e = find_archive_entry("a.pcx", EntryReader::picture);
      EXPECT_EQ(e.length, f.value);
      EXPECT_EQ(e.offset, f.value);
      std::fclose(e.file);
    });
    EXPECT_EQ(o.status, -1) << o.output;
  }
}

TEST_F(ArchiveLookup, NotFoundMessagesOfBothReaders) {
  // 32 records: the search stops at 14 + 30 * 32 = 974.
  std::vector<Entry> entries;
  for (int i = 0; i < 32; ++i) entries.push_back({"e" + std::to_string(i) + ".pcx", ENTRY_KIND_PICTURE, bytes_of(1, 0)});
  install(archive_builder::build(entries));
  ASSERT_EQ(directory_end, 974);
  // The object reader first prints the position it reached and the directory end; the picture
  // reader prints only an empty line before the name.
  Outcome object = run_captured([] { lookup_offset("spike.r3d", EntryReader::object); });
  EXPECT_EQ(object.status, 255);
  EXPECT_EQ(object.output, " possu: 974 header: 974\nspike.r3d not found!\n");
  Outcome picture = run_captured([] { lookup_offset("title.pcx", EntryReader::picture); });
  EXPECT_EQ(picture.status, 255);
  EXPECT_EQ(picture.output, "\ntitle.pcx not found!\n");

  // directory_end 14: the record standing at 14 is never examined.
  std::vector<uint8_t> a = archive_builder::build({{"a.r3d", ENTRY_KIND_OBJECT, bytes_of(8, 0)}});
  put_text(a, 10, "0014");
  install(a);
  Outcome empty = run_captured([] { lookup_offset("a.r3d", EntryReader::object); });
  EXPECT_EQ(empty.status, 255);
  EXPECT_EQ(empty.output, " possu: 14 header: 14\na.r3d not found!\n");
}

TEST_F(ArchiveLookup, WrongKindSwitchesToTextModeFirst) {
  // The contents suit the names and only the kinds are swapped, so the kind alone must cause the
  // refusal.
  install(archive_builder::build({
      {"p.pcx", ENTRY_KIND_OBJECT, archive_builder::pcx({1}, {})},
      {"o.r3d", ENTRY_KIND_PICTURE, archive_builder::r3d({}, {})},
  }));
  const std::string trace = testing::TempDir() + "data_kind_trace.txt";
  // Static storage lets the lambdas below use these without capturing them.
  static uint8_t picture[1], palette[768];
  static Object3D object;
  struct Case {
    std::function<void()> load;
    const char* message;
  };
  const Case cases[] = {
      {[] { load_picture("p.pcx", picture, palette, 1); }, "\nfile type is: 3!"},
      {[] { load_r3d_object("o.r3d", object); }, "\nfile type is: 1!"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(trace_open(trace.c_str()));
    Outcome o = run_captured(c.load);
    // Closed before it is read back, so that the whole trace is in the file.
    trace_close();
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.output, c.message);
    std::ifstream in(trace);
    const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The X line must come before the exit line, and nothing else may be traced.
    EXPECT_EQ(lines, "X\nE 255\n");
  }
}

// The program's own path: "vastel.dat" in the current directory, opened afresh for each entry.
TEST_F(ArchiveLookup, TheArchiveFileIsReopenedForEveryEntryAndItsAbsenceIsReported) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "data_archive_file";
  // A file left by an earlier run would spoil the checks for a missing archive.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The current directory belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  // The plus signs turn the lambdas into plain function pointers, giving the list one element
  // type.
  for (auto load : {+[] { read_archive_header(); }, +[] { lookup_offset("a.pcx"); },
                    +[] { lookup_offset("a.r3d", EntryReader::object); }}) {
    Outcome missing = run_captured(load);
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.output, "\nvastel.dat not found!\n");
  }

  const std::vector<uint8_t> a = archive_builder::build(
      {{"a.pcx", ENTRY_KIND_PICTURE, archive_builder::pcx({7, 8}, {255})}, {"b.pcx", ENTRY_KIND_PICTURE, archive_builder::pcx({9}, {})}});
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read.
  std::ofstream(dir / "vastel.dat", std::ios::binary).write(reinterpret_cast<const char*>(a.data()), long(a.size()));
  Outcome ok = run_captured([] {
    read_archive_header();
    uint8_t pixels[2], palette[768];
    // The second round goes back to a.pcx after b.pcx, so a reader that only moved forward through
    // the file would fail.
    for (int round = 0; round < 2; ++round) {
      load_picture("a.pcx", pixels, palette, 2);
      EXPECT_EQ(pixels[0], 7);
      EXPECT_EQ(pixels[1], 8);
      // Palette bytes are brought down to 0 to 63: 255 / 4 gives 63.
      EXPECT_EQ(palette[0], 63);
      load_picture("b.pcx", pixels, palette, 1);
      EXPECT_EQ(pixels[0], 9);
    }
  });
  EXPECT_EQ(ok.status, -1) << ok.output;
  std::filesystem::current_path(previous);
}

// Damaged archives end like a missing entry: a message naming what is wrong, status 255.
TEST_F(ArchiveLookup, DamagedArchivesEndWithAMessage) {
  using Patch = std::function<void(std::vector<uint8_t>&)>;
  // A null lookup marks damage that reading the header must already report.
  struct Case {
    const char* what;
    Patch patch;
    const char* lookup;
    std::string message;
  };
  // The undamaged archive has its directory end at 74, one byte of data there and 65 bytes from
  // 75, 140 in all. Length 97 would reach 171. A '-' counts as 45 - 48 = -3, so in the last place
  // it gives -3 and in the first -30000000.
  const std::vector<Case> cases = {
      {"header cut short", [](auto& a) { a.resize(13); }, nullptr,
       "\nvastel.dat is damaged: the header is cut short\n"},
      {"directory end beyond the file", [](auto& a) { put_text(a, 10, "9999"); }, nullptr,
       "\nvastel.dat is damaged: the directory ends at 9999, beyond the end of the file at 140\n"},
      {"name field cut short",
       [](auto& a) {
         // The second record starts at 44, so only 5 bytes of its name are left.
         put_text(a, 10, "0049");
         a.resize(49);
       },
       "missing.pcx", "\nvastel.dat is damaged: the directory record at 44 is cut short\n"},
      {"matched record cut short",
       [](auto& a) {
         // The 20 bytes left hold the whole name, so the record matches before its cut numbers are
         // needed.
         put_text(a, 10, "0034");
         a.resize(34);
       },
       "a.pcx", "\nvastel.dat is damaged: the directory record at 14 is cut short\n"},
      {"data beyond the end", [](auto& a) { put_text(a, 14 + 14, "00000097"); }, "a.pcx",
       "\na.pcx is damaged: its data (offset 74, length 97) lies outside the archive of 140 bytes\n"},
      {"offset beyond the end", [](auto& a) { put_text(a, 14 + 22, "00000141"); }, "a.pcx",
       "\na.pcx is damaged: its data (offset 141, length 1) lies outside the archive of 140 bytes\n"},
      {"negative length", [](auto& a) { put_text(a, 14 + 14, "0000000-"); }, "a.pcx",
       "\na.pcx is damaged: its data (offset 74, length -3) lies outside the archive of 140 bytes\n"},
      {"negative offset", [](auto& a) { put_text(a, 14 + 22, "-0000000"); }, "a.pcx",
       "\na.pcx is damaged: its data (offset -30000000, length 1) lies outside the archive of 140 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> a = archive_builder::build({{"a.pcx", ENTRY_KIND_PICTURE, bytes_of(1, 0)}, {"b.pcx", ENTRY_KIND_PICTURE, bytes_of(65, 0)}});
    ASSERT_EQ(a.size(), 140u);
    c.patch(a);
    // Uses use, not install, because install demands a good header and some patches break it.
    use(a);
    Outcome o = run_captured([&] {
      read_archive_header();
      if (c.lookup) lookup_offset(c.lookup);
    });
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.output, c.message);
  }
}
