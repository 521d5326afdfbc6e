#include <gtest/gtest.h>

#include "tool/commands.h"
#include "tool/error.h"
#include "tool/pcx_file.h"
#include "tool/png_file.h"
#include "tool_test_support.h"

namespace {

// A picture with long runs, single bytes of 0xC0 and above, and runs at line ends.
IndexedImage test_picture(int w, int h) {
  IndexedImage image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.at(x, y) = uint8_t(y < 3 ? 200 : x < 100 ? 7 : (x * 37 + y * 11) & 0xff);
  for (int i = 0; i < 256; ++i) {
    image.palette[3 * i] = uint8_t(i & 0xfc);
    image.palette[3 * i + 1] = uint8_t((255 - i) & 0xfc);
    image.palette[3 * i + 2] = uint8_t((i * 7) & 0xfc);
  }
  return image;
}

TEST(Pcx, EncodingKeepsTheFormatsRules) {
  const IndexedImage image = test_picture(320, 81);
  const std::vector<uint8_t> pcx = encode_pcx(image);
  EXPECT_EQ(pcx[1], 5);
  EXPECT_EQ(pcx[2], 1);
  EXPECT_EQ(pcx[3], 8);
  EXPECT_EQ(pcx[65], 1);
  EXPECT_EQ(pcx[66] | pcx[67] << 8, 320);
  EXPECT_EQ(pcx[pcx.size() - 769], 0x0C);
  // The stream: every byte of 0xC0 or more is a run count of at most 63 followed by its value.
  size_t p = 128, pixels = 0;
  while (pixels < image.pixels.size()) {
    const uint8_t b = pcx[p++];
    if ((b & 0xC0) == 0xC0) {
      ASSERT_GE(b & 0x3F, 1);
      pixels += b & 0x3F;
      ++p;
    } else {
      ++pixels;
    }
  }
  EXPECT_EQ(pixels, image.pixels.size());
  EXPECT_EQ(p, pcx.size() - 769);
  EXPECT_EQ(decode_pcx(pcx).pixels, image.pixels);
}

TEST(Pcx, DecodingFollowsTheLoadersRules) {
  IndexedImage tiny(4, 1);
  std::vector<uint8_t> pcx = encode_pcx(tiny);
  // A zero-length run consumes its value; a run past the end is cut.
  pcx.erase(pcx.begin() + 128, pcx.end() - 769);
  const uint8_t stream[] = {0xC0, 0x55, 0xC1, 0xC9, 0xFF, 0x11};
  pcx.insert(pcx.begin() + 128, stream, stream + sizeof stream);
  const IndexedImage decoded = decode_pcx(pcx);
  EXPECT_EQ(decoded.pixels, (std::vector<uint8_t>{0xC9, 0x11, 0x11, 0x11}));
  // Data that end before the picture is complete are refused, never read past.
  std::vector<uint8_t> short_data = pcx;
  short_data.erase(short_data.begin() + 128 + 4, short_data.end() - 769);
  EXPECT_THROW(decode_pcx(short_data), ToolError);
  EXPECT_THROW(decode_pcx(std::vector<uint8_t>(200, 10)), ToolError);
}

TEST(Pcx, PngToPcxAndBackRoundTripsAPalettedPicture) {
  ScratchDir dir;
  const IndexedImage image = test_picture(37, 23);
  write_png_indexed(dir / "in.png", image);
  command_png2pcx(dir / "in.png", dir / "pic.pcx", "");
  command_pcx2png(dir / "pic.pcx", dir / "out.png", 0, 0);
  const PngImage back = read_png(dir / "out.png");
  ASSERT_TRUE(back.paletted);
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 23);
  EXPECT_EQ(back.indexed.pixels, image.pixels);
  EXPECT_EQ(back.indexed.palette, image.palette);
  // A given size overrides the header's.
  command_pcx2png(dir / "pic.pcx", dir / "part.png", 37, 2);
  EXPECT_EQ(read_png(dir / "part.png").height, 2);
}

TEST(Pcx, TrueColourPngIsMappedToTheNearestPaletteColour) {
  ScratchDir dir;
  const IndexedImage reference = test_picture(8, 8);
  write_file_bytes(dir / "palette.pcx", encode_pcx(reference));
  std::vector<uint8_t> rgb;
  const int wanted[] = {0, 17, 128, 255};
  for (int i : wanted) {
    // A colour one step away from palette entry i.
    rgb.push_back(uint8_t(reference.palette[3 * i] + 1));
    rgb.push_back(reference.palette[3 * i + 1]);
    rgb.push_back(reference.palette[3 * i + 2]);
  }
  write_png_rgb(dir / "rgb.png", 4, 1, rgb);
  EXPECT_THROW(command_png2pcx(dir / "rgb.png", dir / "x.pcx", ""), ToolError);
  command_png2pcx(dir / "rgb.png", dir / "x.pcx", dir / "palette.pcx");
  const IndexedImage mapped = decode_pcx(read_file_bytes(dir / "x.pcx"));
  EXPECT_EQ(mapped.pixels, (std::vector<uint8_t>{0, 17, 128, 255}));
  EXPECT_EQ(mapped.palette, reference.palette);
}

}  // namespace
