// An order list that names a pattern the file does not hold must not crash a position jump.
#include <gtest/gtest.h>

#include "demo/music.h"
#include "machine/vga.h"
#include "song.h"

TEST(DamagedOrders, JumpToThePositionPlayingWhenPositionZeroHasNoPattern) {
  xm::Module m = song::module(1, 4);
  m.orders = {255, 0, 0};   // position 0 names pattern 255, which does not exist
  song::Session session(song::save(m, "damaged_orders"));
  for (int i = 0; i < 40; ++i) wait_vertical_retrace();
  int position = -1, row = -1;
  ASSERT_EQ(player_status(position, row), 0);
  player_set_position(position);
  for (int i = 0; i < 40; ++i) wait_vertical_retrace();
  EXPECT_EQ(player_status(position, row), 0);
}
