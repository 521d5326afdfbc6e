// `retrace-tool random DIR --seed N`: a seeded vastel.dat and vastsong.xm. The archive is made
// by the archive writer and then rewritten within what its reader accepts: entries in another
// directory order, with decoys, data in another order with gaps, and number fields spelled with
// spaces for zeros and, where allowed, with characters other than digits.
#include <filesystem>

#include "content/random_content.h"
#include "base/quoted.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/files.h"
#include "tool/pcx_file.h"

namespace {

constexpr size_t HEADER_SIZE = 14, RECORD_SIZE = 30;

// A decimal text field of the given width whose value, read character by character as
// (code - 48) times the place's weight with spaces counting nothing, is value.
void spell_number(uint8_t* field, uint32_t value, int width, Rng& rng, bool odd_characters) {
  int digits[8];
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = int(value % 10);
  // Move one unit of a place into the place below as ten: a character past '9'.
  if (odd_characters && rng.chance(40))
    for (int i = 0; i + 1 < width; ++i)
      if (digits[i] > 0 && rng.chance(50)) {
        --digits[i];
        digits[i + 1] += 10;
        break;
      }
  bool leading = true;
  const bool pad_with_spaces = rng.chance(50);
  for (int i = 0; i < width; ++i) {
    leading = leading && digits[i] == 0;
    const bool space = digits[i] == 0 && ((leading && pad_with_spaces) || (!leading && rng.chance(15)));
    field[i] = space ? ' ' : uint8_t('0' + digits[i]);
  }
}

struct Placed {
  size_t record;             // directory position
  std::vector<uint8_t> data;
};

// Rewrites an archive made by build_archive: new header bytes, noise after the names' NUL and in
// the unread byte of each record, the entries' data moved into a shuffled order with gaps, and
// every number respelled.
std::vector<uint8_t> rework_archive(const std::vector<uint8_t>& built, size_t count, Rng& rng, bool odd_characters) {
  const size_t directory_end = HEADER_SIZE + RECORD_SIZE * count;
  std::vector<uint8_t> out(built.begin(), built.begin() + long(directory_end));
  for (size_t i = 0; i < 10; ++i) out[i] = rng.byte();
  spell_number(&out[10], uint32_t(directory_end), 4, rng, odd_characters);
  std::vector<Placed> entries;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* r = &out[HEADER_SIZE + RECORD_SIZE * i];
    for (size_t k = 0, nul = false; k < size_t(NAME_BYTES); ++k) {
      if (nul && rng.chance(50)) r[k] = uint8_t(rng.range(1, 255));
      nul = nul || r[k] == 0;
    }
    r[12] = rng.byte();
    uint32_t length = 0, offset = 0;
    for (int k = 0; k < 8; ++k) {
      length = length * 10 + uint32_t(r[14 + k] - '0');
      offset = offset * 10 + uint32_t(r[22 + k] - '0');
    }
    entries.push_back({i, std::vector<uint8_t>(built.begin() + offset, built.begin() + offset + length)});
  }
  // A record-like block right at the directory's end, which no lookup may read.
  if (rng.chance(50)) {
    const char fake[] = "zoom_3.pcx\0\0 1000000140000000";
    out.insert(out.end(), fake, fake + RECORD_SIZE);
  }
  rng.shuffle(entries);
  for (const Placed& e : entries) {
    if (rng.chance(30))
      for (int k = rng.range(1, 64); k > 0; --k) out.push_back(rng.byte());
    uint8_t* r = &out[HEADER_SIZE + RECORD_SIZE * e.record];
    spell_number(r + 14, uint32_t(e.data.size()), 8, rng, odd_characters);
    spell_number(r + 22, uint32_t(out.size()), 8, rng, odd_characters);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

}  // namespace

std::vector<uint8_t> make_random_archive(uint64_t seed) {
  Rng rng(seed, STREAM_ARCHIVE), pcx_rng(seed, STREAM_PCX);
  std::vector<ArchiveItem> real, decoys;
  for (const NamedPicture& p : make_random_pictures(seed)) real.push_back({p.name, ENTRY_KIND_PICTURE, encode_random_pcx(p.image, pcx_rng)});
  for (const NamedMesh& m : make_random_meshes(seed)) real.push_back({m.name, ENTRY_KIND_OBJECT, encode_r3d(m.mesh)});
  // Decoys that a lookup must pass over: other cases, prefixes and extensions of the real
  // names, other kinds; and later entries of a real name, which are never seen.
  const char* near_names[] = {"TITLE.PCX", "texture", "texture1.pc", "zoom_3.pcx1", "long_way.pc", "Moog.r3d",
                              "spike.r3dx", "kerrokst.pc", "f1.pcx ", "tausta"};
  // Arguments of one call are evaluated in no fixed order: every draw is a statement of its own.
  auto filler = [&](int most) {
    const size_t length = size_t(rng.range(0, most));
    return std::vector<uint8_t>(length, rng.byte());
  };
  for (const char* name : near_names)
    if (rng.chance(50)) {
      const int kind = rng.range(0, 9);
      decoys.push_back({name, kind, filler(100)});
    }
  std::vector<ArchiveItem> items = real;
  items.insert(items.end(), decoys.begin(), decoys.end());
  rng.shuffle(items);
  for (int i = rng.range(0, 4); i > 0; --i) {
    const ArchiveItem& shadowed = real[size_t(rng.range(0, int(real.size()) - 1))];
    const int kind = rng.range(0, 9);
    items.push_back({shadowed.name, kind, filler(2000)});
  }
  // Even seeds spell some numbers with characters past the digits; the stricter tool rejects them.
  const bool odd_characters = seed % 2 == 0;
  return rework_archive(build_archive(items), items.size(), rng, odd_characters);
}

void command_random(const std::string& dir, uint64_t seed, bool steady) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!std::filesystem::is_directory(dir, error)) throw ToolError("cannot create the folder " + ::quoted(dir));
  const std::filesystem::path base(dir);
  write_file_bytes((base / "vastel.dat").string(), make_random_archive(seed));
  write_file_bytes((base / "vastsong.xm").string(), xm::write_module(make_random_song(seed, steady)));
}
