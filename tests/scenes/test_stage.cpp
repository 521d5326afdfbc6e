// The stage's buffer table: allocation, the picture loads and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/archive.h"
#include "builder/archive_builder.h"
#include "scenes/stage.h"
#include "support/exit_catch.h"

namespace {

bool all_zero(const uint8_t* p, int bytes) { return std::all_of(p, p + bytes, [](uint8_t b) { return b == 0; }); }

TEST(Stage, BuffersAreAllocatedZeroFilledDistinctAndAllReleased) {
  catch_program_exit();
  allocate_buffers();
  std::set<uint8_t*> seen;
  for (const StageBuffer& b : stage_buffers) {
    ASSERT_NE(*b.pointer, nullptr);
    EXPECT_TRUE(all_zero(*b.pointer, b.bytes)) << (b.entry ? b.entry : "work buffer");
    seen.insert(*b.pointer);
  }
  EXPECT_EQ(seen.size(), size_t(STAGE_BUFFERS));
  free_buffers();
  for (const StageBuffer& b : stage_buffers) EXPECT_EQ(*b.pointer, nullptr);
}

// Every picture entry holds one value of its own and a palette of that value, so each buffer
// shows which entry it was loaded from and palette_main which entry came last.
TEST(Stage, EachPictureLoadsIntoItsBufferAndTheLastPaletteStays) {
  catch_program_exit();
  std::vector<archive_builder::Entry> entries;
  for (int row = 0; row < STAGE_BUFFERS; ++row) {
    const StageBuffer& b = stage_buffers[row];
    if (!b.entry) continue;
    const std::vector<uint8_t> pixels(b.bytes, uint8_t(row + 1));
    const std::vector<uint8_t> palette(768, uint8_t(4 * row));
    entries.push_back({b.entry, ENTRY_KIND_PICTURE, archive_builder::pcx(archive_builder::rle(pixels), palette)});
  }
  ASSERT_EQ(entries.size(), 26u);
  // The archive's own order is the reverse of the table's, so no order comes for free.
  std::reverse(entries.begin(), entries.end());
  const std::vector<uint8_t> archive = archive_builder::build(entries);
  use_archive_memory(archive.data(), archive.size());
  ASSERT_EQ(exit_status_of(read_archive_header), -1);
  allocate_buffers();
  ASSERT_EQ(exit_status_of(load_pictures), -1);
  int zoom_3_row = -1;
  for (int row = 0; row < STAGE_BUFFERS; ++row) {
    const StageBuffer& b = stage_buffers[row];
    if (b.pointer == &stage.pic_zoom_3) zoom_3_row = row;
    if (b.entry == nullptr && b.bytes != PALETTE_BYTES) {
      EXPECT_TRUE(all_zero(*b.pointer, b.bytes)) << "row " << row;
      continue;
    }
    if (!b.entry) continue;
    const std::vector<uint8_t> got(*b.pointer, *b.pointer + b.bytes);
    EXPECT_EQ(got, std::vector<uint8_t>(b.bytes, uint8_t(row + 1))) << b.entry;
  }
  // "zoom_3.pcx" is loaded last; the loads leave palette_reversed alone.
  EXPECT_EQ(std::vector<uint8_t>(stage.palette_main, stage.palette_main + PALETTE_BYTES),
            std::vector<uint8_t>(PALETTE_BYTES, uint8_t(zoom_3_row)));
  EXPECT_TRUE(all_zero(stage.palette_reversed, PALETTE_BYTES));
  free_buffers();
  use_archive_file();
}

// A missing entry ends the run at the first missing picture in load order.
TEST(Stage, AMissingPictureEndsTheLoad) {
  catch_program_exit();
  const std::vector<uint8_t> archive = archive_builder::build(
      {{"vastela.pcx", ENTRY_KIND_PICTURE, archive_builder::pcx(archive_builder::rle(std::vector<uint8_t>(FRAME_BYTES, 7)), {})}});
  use_archive_memory(archive.data(), archive.size());
  ASSERT_EQ(exit_status_of(read_archive_header), -1);
  allocate_buffers();
  testing::internal::CaptureStdout();
  const int status = exit_status_of(load_pictures);
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 255);
  EXPECT_NE(output.find("long_way.pcx"), std::string::npos) << output;
  EXPECT_EQ(stage.pic_vastela[0], 7);
  free_buffers();
  use_archive_file();
}

}  // namespace
