/*
 * Each test packs an encoded picture into an archive entry, installs the archive and runs
 * load_picture under run_captured. A load that succeeds is expected to give status -1, and the
 * pixels or palette it wrote into the caller's buffers are then compared; a damaged picture must
 * give 255 and an exact message. The archive has to be installed before the load, because
 * load_picture is given only the entry's name.
 */
#include "data/pcx.h"
#include "data_fixture.h"

using archive_builder::pcx;

class PictureLoad : public ArchiveFixture {};

TEST_F(PictureLoad, RunLengthDecodingFillsExactlySize) {
  struct Case {
    const char* what;
    std::vector<uint8_t> encoded;
    int32_t size;
    std::vector<uint8_t> pixels;
  };
  // Twenty literals leave 10 of 30 pixels open when 0xFF starts a run of 0xFF - 0xC0 = 63 nines,
  // so ten are written and 53 dropped.
  std::vector<uint8_t> ten_before_end(20, 5);
  ten_before_end.insert(ten_before_end.end(), {0xFF, 9});
  std::vector<uint8_t> twenty_fives(20, 5);
  std::vector<uint8_t> thirty(twenty_fives);
  thirty.insert(thirty.end(), 10, 9);
  const Case cases[] = {
      {"literals", {0, 1, 0xBF, 0x3F}, 4, {0, 1, 0xBF, 0x3F}},
      {"0xC0 is a run of length 0 that consumes its value", {0xC0, 77, 3}, 1, {3}},
      {"a value of 192 or more as a run of 1", {0xC1, 0xC0, 0xC1, 0xFF}, 2, {0xC0, 0xFF}},
      {"runs and literals mixed", {0xC3, 4, 2, 0xC2, 200}, 6, {4, 4, 4, 2, 200, 200}},
      {"a run of 63 ten bytes before the end is cut", ten_before_end, 30, thirty},
      {"more data than size stops early", {1, 2, 3, 4, 5, 6}, 3, {1, 2, 3}},
      {"a run ending exactly at size", {0xC4, 8}, 4, {8, 8, 8, 8}},
      {"size 0 reads nothing", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install(archive_builder::build({{"p.pcx", ENTRY_KIND_PICTURE, pcx(c.encoded, {})}}));
    std::vector<uint8_t> destination(size_t(c.size) + 4, 0xEE);  // guard bytes after size
    uint8_t palette[768];
    Outcome o = run_captured([&] { load_picture("p.pcx", destination.data(), palette, c.size); });
    ASSERT_EQ(o.status, -1) << o.output;
    // The four 0xEE bytes join the expected pixels, so one comparison catches both a wrong pixel
    // and a write past size.
    std::vector<uint8_t> expected = c.pixels;
    expected.insert(expected.end(), 4, 0xEE);
    EXPECT_EQ(destination, expected);
  }
}

TEST_F(PictureLoad, PaletteIsTheEntrysLast768BytesShiftedToSixBits) {
  std::vector<uint8_t> colours(768);
  for (int i = 0; i < 768; ++i) colours[size_t(i)] = uint8_t(i * 7);
  colours[0] = 255;
  colours[1] = 252;
  colours[2] = 4;
  colours[765] = 3;
  // Surplus pixel data between the picture and the palette is skipped, the palette still found.
  install(archive_builder::build({{"p.pcx", ENTRY_KIND_PICTURE, pcx(archive_builder::rle({1, 2, 3, 4, 5}), colours)}}));
  uint8_t pixels[2], palette[768];
  Outcome o = run_captured([&] { load_picture("p.pcx", pixels, palette, 2); });
  ASSERT_EQ(o.status, -1) << o.output;
  EXPECT_EQ(palette[0], 63);
  EXPECT_EQ(palette[1], 63);
  EXPECT_EQ(palette[2], 1);
  EXPECT_EQ(palette[765], 0);
  // The cast must come before the shift because colours holds bytes: entry 100 is 700 mod 256 =
  // 188 and gives 47, while 700 >> 2 would be 175.
  for (int i = 3; i < 765; ++i) ASSERT_EQ(palette[i], uint8_t(i * 7) >> 2) << i;
}

TEST_F(PictureLoad, ThreeTexturesFromOneEntryAreIndependentCopies) {
  std::vector<uint8_t> pixels(65536);
  // Mixing in i >> 8 keeps the pattern from repeating every 256 bytes: pixel 0 is 0 but pixel 256
  // is 1.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 31) ^ (i >> 8));
  install(archive_builder::build({{"texture.pcx", ENTRY_KIND_PICTURE, pcx(archive_builder::rle(pixels), {})}}));
  std::vector<std::vector<uint8_t>> textures(3, std::vector<uint8_t>(65536));
  uint8_t palette[768];
  Outcome o = run_captured([&] {
    for (auto& t : textures) load_picture("texture.pcx", t.data(), palette, 65536);
  });
  ASSERT_EQ(o.status, -1) << o.output;
  for (auto& t : textures) EXPECT_EQ(t, pixels);
  textures[0][0] ^= 1;
  EXPECT_EQ(textures[1], pixels);
}

TEST_F(PictureLoad, DamagedPicturesEndWithAMessage) {
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int32_t size;
    const char* message;
  };
  std::vector<uint8_t> header_only(128, 0);
  std::vector<uint8_t> run_without_value(128, 0);
  run_without_value.push_back(0xC5);
  // Four literals satisfy size 4, so decoding succeeds and the palette check is reached with an
  // entry of 132 bytes, fewer than the 768 a palette takes. The header-only case is also too short
  // for a palette but reports its pixel data, so decoding has to come first.
  std::vector<uint8_t> no_palette(128, 0);
  no_palette.insert(no_palette.end(), {1, 2, 3, 4});
  const Case cases[] = {
      {"pixel data ends early", pcx({1, 2}, {}), 1000,
       "\np.pcx is damaged: its pixel data ends before 1000 pixels\n"},
      {"entry shorter than its header", std::vector<uint8_t>(100, 0), 1,
       "\np.pcx is damaged: its pixel data ends before 1 pixels\n"},
      {"header only", header_only, 1, "\np.pcx is damaged: its pixel data ends before 1 pixels\n"},
      {"a run whose value is missing", run_without_value, 2,
       "\np.pcx is damaged: its pixel data ends before 2 pixels\n"},
      {"no room for a palette", no_palette, 4, "\np.pcx is damaged: it is too short to hold a palette\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A following entry whose bytes must not be taken for the picture's.
    install(archive_builder::build({{"p.pcx", ENTRY_KIND_PICTURE, c.data}, {"q.pcx", ENTRY_KIND_PICTURE, pcx(std::vector<uint8_t>(2000, 1), {})}}));
    std::vector<uint8_t> destination(size_t(c.size));
    uint8_t palette[768];
    Outcome o = run_captured([&] { load_picture("p.pcx", destination.data(), palette, c.size); });
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.output, c.message);
  }
}
