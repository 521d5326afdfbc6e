// The synchronisation handler: what each command does and how it reads the keyboard.
#include <gtest/gtest.h>

#include <cstring>

#include "scenes/stage.h"
#include "demo/music.h"
#include "machine/keyboard.h"
#include "machine/vga.h"
#include "render3d/object3d.h"

namespace {

uint8_t main_palette[PALETTE_BYTES], reversed_palette[PALETTE_BYTES];

class SyncCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < PALETTE_BYTES; ++i) {
      main_palette[i] = uint8_t(i % 64);
      reversed_palette[i] = uint8_t(63 - i % 64);
    }
    stage.palette_main = main_palette;
    stage.palette_reversed = reversed_palette;
    while (key_pressed()) read_key();
    stage.quit_request = 0;
    stage.sync_flag_1 = 0;
    stage.sync_flag_2 = 0;
    scene3d.objects[1].distance = 1234;
    std::memset(vga.colour_table, 7, sizeof vga.colour_table);
  }
  void TearDown() override {
    stage.palette_main = nullptr;
    stage.palette_reversed = nullptr;
  }
  struct Words {
    int32_t quit, flag_1, flag_2, distance;
    bool operator==(const Words&) const = default;
  };
  Words words() const {
    return {stage.quit_request, stage.sync_flag_1, stage.sync_flag_2, scene3d.objects[1].distance};
  }
};

// Runs first in its program so that the generator is fresh: 338 is its first distance.
TEST_F(SyncCallback, DistancesFollowTheGeneratorFromState1) {
  sync_callback(3);
  EXPECT_EQ(scene3d.objects[1].distance, 338);
  uint32_t state = 1103515245u + 12345u;   // the state after the first value
  for (int i = 0; i < 2000; ++i) {
    sync_callback(3);
    state = state * 1103515245u + 12345u;
    const int32_t expected = 300 + int32_t((state >> 16) % 32768) % 600;
    ASSERT_EQ(scene3d.objects[1].distance, expected);
    ASSERT_GE(scene3d.objects[1].distance, 300);
    ASSERT_LE(scene3d.objects[1].distance, 899);
  }
}

TEST_F(SyncCallback, CommandsSetTheirWordsAndPalettes) {
  sync_callback(4);
  sync_callback(6);
  EXPECT_EQ(words(), (Words{0, 1, 1, 1234}));
  sync_callback(5);
  EXPECT_EQ(words(), (Words{0, 0, 1, 1234}));
  sync_callback(7);
  EXPECT_EQ(words(), (Words{0, 0, 0, 1234}));
  sync_callback(2);
  EXPECT_EQ(std::memcmp(vga.colour_table, reversed_palette, PALETTE_BYTES), 0);
  sync_callback(1);
  EXPECT_EQ(std::memcmp(vga.colour_table, main_palette, PALETTE_BYTES), 0);
}

TEST_F(SyncCallback, OtherCommandsChangeNothingButStillReadAKey) {
  stage.sync_flag_1 = 1;
  for (int command : {0, 8, 9, 31, 32, 100, 254, 255}) {
    const Words before = words();
    push_key(49);
    sync_callback(command);
    EXPECT_FALSE(key_pressed()) << command;
    EXPECT_EQ(stage.quit_request, 2) << command;
    stage.quit_request = before.quit;
    EXPECT_EQ(words(), before) << command;
    EXPECT_EQ(vga.colour_table[0], 7) << command;   // no upload
  }
}

TEST_F(SyncCallback, ReadsOneKeyPerCallAndNeverClearsTheRequest) {
  push_key('a');
  push_key(27);
  sync_callback(0);            // 'a' is consumed and ignored
  EXPECT_EQ(stage.quit_request, 0);
  EXPECT_TRUE(key_pressed());
  sync_callback(4);            // Esc is seen at the next command
  EXPECT_EQ(stage.quit_request, 1);
  EXPECT_FALSE(key_pressed());
  sync_callback(0);            // no key: the request stays
  EXPECT_EQ(stage.quit_request, 1);
  stage.quit_request = 0;
  push_key(49);
  sync_callback(1);
  EXPECT_EQ(stage.quit_request, 2);
  push_key('x');
  sync_callback(1);
  EXPECT_EQ(stage.quit_request, 2);  // "1" stays until the title scene clears it
  push_key(27);
  sync_callback(1);
  EXPECT_EQ(stage.quit_request, 1);  // a later Esc overwrites it
}

}  // namespace
