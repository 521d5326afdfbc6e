/*
 * Checks that the seeded generators give repeatable content and that it can be read back. Archives
 * are parsed by a small reader written out here, lookup on top of field and then decode for
 * pictures, so the archive writer is not judged by its own reading code. Songs are checked both as
 * modules in memory and, for their pace, as written bytes put through xm_scan.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "content/random_content.h"
#include "player/xm_scan.h"
#include "tool/mesh.h"

namespace {

// The archive's reading rules, literally: number fields add (code - 48) per place except for
// spaces, the directory ends at the header's number, the first record of a name wins.
int64_t field(const std::vector<uint8_t>& a, size_t at, int width) {
  int64_t value = 0;
  // A space adds nothing but still takes up a place, so "12 " reads as 120, while " 12" reads as
  // 12.
  for (int i = 0; i < width; ++i) value = value * 10 + (a[at + i] == ' ' ? 0 : int64_t(a[at + i]) - 48);
  return value;
}

struct Found {
  int kind;
  std::vector<uint8_t> data;
};

Found lookup(const std::vector<uint8_t>& a, const std::string& name) {
  const int64_t end = field(a, 10, 4);
  // Records are 30 bytes each from byte 14: the name, a kind digit at 13, the length at 14 and the
  // offset at 22.
  for (int64_t p = 14; p < end; p += 30) {
    // A name that fills all 12 bytes has no terminator, so the length is capped.
    const size_t n = strnlen(reinterpret_cast<const char*>(&a[size_t(p)]), 12);
    if (std::string(reinterpret_cast<const char*>(&a[size_t(p)]), n) != name) continue;
    const int64_t length = field(a, size_t(p) + 14, 8), offset = field(a, size_t(p) + 22, 8);
    EXPECT_LE(offset + length, int64_t(a.size())) << name;
    return {a[size_t(p) + 13] - 48, std::vector<uint8_t>(a.begin() + offset, a.begin() + offset + length)};
  }
  ADD_FAILURE() << name << " not found";
  // The empty result has kind 0, which fails the callers' ASSERT on the kind before they touch the
  // data.
  return {};
}

// The picture loader's decoding: one run-length stream from byte 128, cut at the size.
std::vector<uint8_t> decode(const std::vector<uint8_t>& e, size_t size) {
  std::vector<uint8_t> out;
  for (size_t p = 128; out.size() < size && p < e.size();) {
    const uint8_t b = e[p++];
    // The low six bits are the count: 0xC5 0x07 gives five sevens, and 0xC0 uses up its value byte
    // but writes nothing.
    if ((b & 0xC0) == 0xC0) {
      const uint8_t v = e[p++];
      for (int i = 0; i < (b & 0x3F) && out.size() < size; ++i) out.push_back(v);
    } else {
      out.push_back(b);
    }
  }
  return out;
}

TEST(RandomContent, SameSeedSameBytesOtherSeedOtherContent) {
  EXPECT_EQ(make_random_archive(7), make_random_archive(7));
  EXPECT_EQ(xm::write_module(make_random_song(7)), xm::write_module(make_random_song(7)));
  EXPECT_NE(make_random_archive(7), make_random_archive(8));
  EXPECT_NE(xm::write_module(make_random_song(7)), xm::write_module(make_random_song(8)));
}

TEST(RandomContent, ArchiveReadsBackAsGeneratedUnderTheLoadersRules) {
  for (uint64_t seed : {1, 2, 3, 4}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<uint8_t> archive = make_random_archive(seed);
    for (const NamedPicture& p : make_random_pictures(seed)) {
      const Found f = lookup(archive, p.name);
      ASSERT_EQ(f.kind, 1) << p.name;
      EXPECT_EQ(decode(f.data, p.image.pixels.size()), p.image.pixels) << p.name;
      EXPECT_TRUE(std::equal(f.data.end() - 768, f.data.end(), p.image.palette.begin())) << p.name;
    }
    for (const NamedMesh& m : make_random_meshes(seed)) {
      const Found f = lookup(archive, m.name);
      ASSERT_EQ(f.kind, 3) << m.name;
      EXPECT_EQ(f.data, encode_r3d(m.mesh)) << m.name;
    }
  }
}

TEST(RandomContent, SongReachesEveryPositionAndRowTheScenesWaitFor) {
  for (uint64_t seed : {1, 2, 3, 4}) {
    const xm::Module song = make_random_song(seed);
    ASSERT_GE(song.orders.size(), 21u);
    // At least 63 rows means that rows 0 to 62 exist in every pattern the order list plays.
    for (uint8_t pattern : song.orders) EXPECT_GE(song.patterns[pattern].rows, 63) << "seed " << seed;
  }
}

// The steady song is the seed's with its tempo changes, row delays and breaks left out: the same
// orders and rows, a pace the fast-forward can plan on.
TEST(RandomContent, SteadySongKeepsTheSeedsRowsAndLeavesItsPaceAlone) {
  int unsteady = 0;
  for (uint64_t seed : {1, 2, 3, 4}) {
    const std::vector<uint8_t> plain = xm::write_module(make_random_song(seed));
    const std::vector<uint8_t> steady = xm::write_module(make_random_song(seed, true));
    XmScan a, b;
    std::string error;
    ASSERT_TRUE(xm_scan(plain.data(), plain.size(), a, error)) << error;
    ASSERT_TRUE(xm_scan(steady.data(), steady.size(), b, error)) << error;
    EXPECT_TRUE(b.steady) << "seed " << seed;
    // At least one seed must be unsteady by itself, or the steady checks would pass even if the
    // flag did nothing.
    unsteady += !a.steady;
    EXPECT_EQ(a.orders, b.orders);
    // Equal counts are required first because the loop indexes both lists by a's size.
    ASSERT_EQ(a.patterns.size(), b.patterns.size());
    for (size_t p = 0; p < a.patterns.size(); ++p) EXPECT_EQ(a.patterns[p].size(), b.patterns[p].size());
  }
  EXPECT_GT(unsteady, 0) << "no seed's own song changes its pace";
}

}  // namespace
