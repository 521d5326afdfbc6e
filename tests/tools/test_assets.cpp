/*
 * Checks the built-in archive's contents against what the program's scenes rely on: entry names,
 * kinds and sizes, the shared palette, the meaning of particular colour indices and the shape of
 * the meshes. The archive is generated and decoded once, on the first call of assets(), and the
 * tests share that read-only result. The run-to-run test also writes the asset files twice to disk
 * and ties them to the archive in memory. The palette test looks at one picture only, which is
 * enough because another test holds every picture's palette equal to that one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "content/content.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/mesh.h"
#include "tool/pcx_file.h"
#include "tool_test_support.h"

namespace {

// Kind is 1 for a picture and 3 for an object. Objects carry a size of 0 x 0, which is not
// compared with anything.
struct Expected {
  const char* name;
  int kind, width, height;
};

// The 32 entries the program reads, with the sizes it reads them at.
const Expected ENTRIES[] = {
    {"vastela.pcx", 1, 320, 200},  {"long_way.pcx", 1, 320, 200}, {"2nd.pcx", 1, 320, 200},
    {"no_entry.pcx", 1, 320, 200}, {"minne.pcx", 1, 320, 200},    {"neljas.pcx", 1, 320, 200},
    {"sanotaan.pcx", 1, 320, 200}, {"6th.pcx", 1, 320, 200},      {"one_step.pcx", 1, 320, 200},
    {"kirune.pcx", 1, 320, 200},   {"dolpha.pcx", 1, 320, 200},   {"brenta.pcx", 1, 320, 200},
    {"sakom.pcx", 1, 320, 200},    {"greets.pcx", 1, 320, 200},   {"vasttitl.pcx", 1, 320, 200},
    {"varko.pcx", 1, 320, 200},    {"ostava.pcx", 1, 320, 200},   {"ostava2.pcx", 1, 320, 200},
    {"4acidr.pcx", 1, 320, 200},   {"f1.pcx", 1, 320, 200},       {"title.pcx", 1, 320, 81},
    {"tausta.pcx", 1, 320, 200},   {"kerrokst.pcx", 1, 30, 200},  {"zoom_1.pcx", 1, 320, 200},
    {"zoom_2.pcx", 1, 320, 200},   {"zoom_3.pcx", 1, 320, 200},   {"texture.pcx", 1, 256, 256},
    {"texture1.pcx", 1, 256, 256}, {"moog.r3d", 3, 0, 0},         {"torvake.r3d", 3, 0, 0},
    {"palikka.r3d", 3, 0, 0},      {"spike.r3d", 3, 0, 0},
};

// The raw archive is kept beside the decoded entries, because some tests need the directory or
// must decode an entry again at a given size.
struct Assets {
  std::vector<uint8_t> archive;
  std::map<std::string, IndexedImage> pictures;
  std::map<std::string, Mesh> meshes;
};

// The static local is filled by the first caller, whichever test that is, so the tests do not
// depend on their order and the decoding cost is paid once per process.
const Assets& assets() {
  static const Assets a = [] {
    Assets loaded;
    loaded.archive = make_archive();
    for (const DirectoryRecord& r : read_directory(loaded.archive)) {
      const std::vector<uint8_t> data = entry_data(loaded.archive, r);
      if (r.kind == ENTRY_KIND_OBJECT) loaded.meshes[r.name] = decode_r3d(data);
      else loaded.pictures[r.name] = decode_pcx(data);
    }
    return loaded;
  }();
  return a;
}

TEST(Assets, AreByteIdenticalOnEveryRun) {
  ScratchDir dir;
  command_assets(dir / "one");
  command_assets(dir / "two");
  for (const char* name : {"vastel.dat", "vastsong.xm"}) {
    const std::vector<uint8_t> one = read_file_bytes(dir / (std::string("one/") + name));
    // Two empty files would compare equal below, so emptiness is ruled out first.
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, read_file_bytes(dir / (std::string("two/") + name))) << name;
  }
  EXPECT_EQ(read_file_bytes(dir / "one/vastel.dat"), assets().archive);
}

TEST(Assets, ArchiveHoldsThe32EntriesWithTheirKindsAndSizes) {
  const std::vector<DirectoryRecord> records = read_directory(assets().archive);
  // The table's 32 names are distinct, so this count together with finding each of them leaves no
  // room for an extra or repeated entry.
  ASSERT_EQ(records.size(), 32u);
  for (const Expected& e : ENTRIES) {
    SCOPED_TRACE(e.name);
    auto r = std::find_if(records.begin(), records.end(), [&](const DirectoryRecord& d) { return d.name == e.name; });
    ASSERT_NE(r, records.end());
    EXPECT_EQ(r->kind, e.kind);
    if (e.kind != ENTRY_KIND_PICTURE) continue;
    const IndexedImage& picture = assets().pictures.at(e.name);
    EXPECT_EQ(picture.width, e.width);
    EXPECT_EQ(picture.height, e.height);
    // Decoding at the size the program asks for gives the same picture.
    EXPECT_EQ(decode_pcx(entry_data(assets().archive, *r), e.width, e.height).pixels, picture.pixels);
    // One palette for all pictures lets the palette test below look at zoom_3.pcx alone.
    EXPECT_EQ(picture.palette, assets().pictures.at("zoom_3.pcx").palette);
  }
}

// The list pack checks a folder against is the built-in archive's entries, in its order.
TEST(Assets, ProgramEntryNamesAreTheArchivesEntries) {
  const std::vector<DirectoryRecord> records = read_directory(assets().archive);
  std::vector<std::string> names;
  for (const DirectoryRecord& r : records) names.push_back(r.name);
  // The vectors are compared element by element, so a change of order fails as well as a changed
  // name.
  EXPECT_EQ(names, program_entry_names());
}

TEST(Assets, PaletteIsARampFromBlackToCream) {
  const Palette8& p = assets().pictures.at("zoom_3.pcx").palette;
  // Starting below zero lets index 0 pass the first comparison, whatever its brightness.
  int previous = -1;
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[3 * i + c] & 3, 0) << "6-bit values shifted left by 2";
    // Where one component falls while others rise, the 6-bit steps cannot all coincide: a dip
    // of one blue step (11 * 4) is the most allowed. Eight indices on, it is always brighter.
    const int light = 30 * p[3 * i] + 59 * p[3 * i + 1] + 11 * p[3 * i + 2];
    // Brightness is weighted 30, 59 and 11 for red, green and blue, and the smallest step of a
    // component is 4.
    EXPECT_GE(light, previous - 44) << "index " << i;
    if (i >= 8) {
      const int j = i - 8;
      // The slack of 44 applies at each index, so dips alone could add up to 8 * 44 = 352 over
      // eight steps. This strict comparison stops such a slow decline.
      EXPECT_GT(light, 30 * p[3 * j] + 59 * p[3 * j + 1] + 11 * p[3 * j + 2]) << "index " << i;
    }
    previous = light;
  }
  EXPECT_EQ(p[0] + p[1] + p[2], 0);
  // The top is a light cream, not pure white: the reversed scenes' background is a page, not glare.
  EXPECT_EQ(p[765], 252);
  EXPECT_GE(p[767], 160);
  // With red at its maximum, the sum stays below 756 only if green or blue is lower, which gives
  // the tint.
  EXPECT_LT(p[765] + p[766] + p[767], 3 * 252);
}

TEST(Assets, PicturesKeepTheIndicesTheScenesGiveAMeaning) {
  const IndexedImage& tausta = assets().pictures.at("tausta.pcx");
  int window = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (tausta.at(x, y) == 255) {
        EXPECT_GE(x, 290) << "255 shows the floor strip; it belongs in its columns";
        ++window;
      }
  // The 30 columns from 290 on hold 30 * 200 = 6000 pixels, so more than half of them must show
  // the strip.
  EXPECT_GT(window, 20 * 150);
  // The strip: 255 is clear where it is drawn whole, so it lies in the columns beside the
  // panel's window (whose bevel shows there) and nowhere in the window, whose background is a
  // mid tone under either palette.
  const IndexedImage& strip = assets().pictures.at("kerrokst.pcx");
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 30; ++x) {
      // Columns 0 to 2 and 27 to 29 must be entirely 255, and the 24 columns between them must not
      // contain it at all.
      const bool beside = x < 3 || x >= 27;
      ASSERT_EQ(strip.at(x, y) == 255, beside) << "strip pixel " << x << ", " << y;
    }
  // The window's pixels are counted in eight groups of 32 indices, so a background dithered or
  // shaded over neighbouring indices still stands out as one peak.
  const std::map<int, long> counts = [&] {
    std::map<int, long> c;
    for (int y = 0; y < 200; ++y)
      for (int x = 3; x < 27; ++x) ++c[strip.at(x, y) / 32];
    return c;
  }();
  const auto most = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
  // Groups 2 to 5 cover indices 64 to 191. That range maps onto itself when the indices are
  // reversed, as 255 - 64 = 191, so a mid tone stays one.
  EXPECT_TRUE(most->first >= 2 && most->first <= 5) << "the window's background should be a mid tone, not index " << most->first * 32;
  for (const char* overlay : {"vastela.pcx", "minne.pcx", "kirune.pcx", "dolpha.pcx", "brenta.pcx", "sakom.pcx",
                              "ostava.pcx", "ostava2.pcx", "one_step.pcx", "title.pcx"}) {
    const IndexedImage& p = assets().pictures.at(overlay);
    const long clear = std::count(p.pixels.begin(), p.pixels.end(), 0);
    // For a full 320 x 200 picture this means over 32000 clear pixels, for title.pcx with its 81
    // rows over 12960.
    EXPECT_GT(clear, long(p.pixels.size()) / 2) << overlay << " is laid over the scene with 0 transparent";
  }
  // The credits sit in different places, so that their union shows each one whole.
  const char* credits[] = {"kirune.pcx", "dolpha.pcx", "brenta.pcx", "sakom.pcx"};
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      const IndexedImage& pa = assets().pictures.at(credits[a]);
      const IndexedImage& pb = assets().pictures.at(credits[b]);
      // One index serves both pictures, which relies on the four credits having the same size, 320
      // x 200 in the table above.
      for (size_t i = 0; i < pa.pixels.size(); ++i)
        ASSERT_FALSE(pa.pixels[i] != 0 && pb.pixels[i] != 0) << credits[a] << " overlaps " << credits[b];
    }
  for (const char* texture : {"texture.pcx", "texture1.pcx"}) {
    const IndexedImage& t = assets().pictures.at(texture);
    EXPECT_EQ(std::count(t.pixels.begin(), t.pixels.end(), 0), 0) << texture << ": 0 would show the background";
    // The textures are 256 x 256, so 127, 127 is next to the centre.
    EXPECT_GT(t.at(127, 127), 240) << texture << ": the highlight faces the viewer";
  }
}

TEST(Assets, MeshesAreClosedOutwardAndSizedForTheirScenes) {
  struct Size {
    const char* name;
    int min_radius, max_radius;
  };
  const Size sizes[] = {{"moog.r3d", 120, 240}, {"torvake.r3d", 150, 220}, {"palikka.r3d", 60, 110},
                        {"spike.r3d", 800, 1300}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.name);
    const Mesh& mesh = assets().meshes.at(s.name);
    // The face count is bounded on both sides, so a mesh can be neither too coarse nor too heavy.
    EXPECT_GE(mesh.faces.size(), 500u);
    EXPECT_LE(mesh.faces.size(), 2500u);
    EXPECT_GT(signed_volume6(mesh), 0);
    // Closed and consistently wound: every edge is met once in each direction.
    std::map<std::pair<int, int>, int> edges;
    // Edges are stored with their direction: a face a, b, c adds a-b, b-c and c-a. A neighbour
    // wound the same way round passes the shared edge as b-a, which is a different key.
    for (const auto& f : mesh.faces)
      for (int k = 0; k < 3; ++k) ++edges[{f[size_t(k)], f[size_t((k + 1) % 3)]}];
    for (const auto& [edge, count] : edges) {
      // A count of 2 means that two faces run along the edge in the same direction, so one is
      // flipped or more than two faces meet there.
      ASSERT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second << " twice in one direction";
      ASSERT_EQ(edges.count({edge.second, edge.first}), 1u) << "edge " << edge.first << "-" << edge.second << " is open";
    }
    double radius = 0;
    // The radius is the distance of the farthest vertex from the origin, not from the mesh's own
    // centre, so an off-centre mesh measures larger.
    for (const MeshVertex& v : mesh.vertices)
      radius = std::max(radius, std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    EXPECT_GE(radius, s.min_radius);
    EXPECT_LE(radius, s.max_radius);
  }
}

}  // namespace
