// The heads-up line's text: time on the song's timeline, the scene, pause, volume and seeking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/av_offset.h"
#include "machine/running_scene.h"
#include "base/steady_time.h"
#include "machine/viewer.h"
#include "window/window.h"
#include "window/window_internal.h"
#include "machine/hud.h"

namespace {

TEST(HudLine, ShowsTimeSceneAndTheViewersState) {
  // 21 positions of 64 rows of 0.12 s: the last scene ends at 20:62, 161.04 s.
  hud_set_song({std::vector<int>(22, 64), 0.12, 20, 62});
  hud_set_scene_count(21);
  hud_set_status(2, 32);
  current_scene.store(3);
  hud_set_sync(0);   // zero commands are not shown
  std::string line = hud_line(70.0);
  EXPECT_EQ(line.rfind("0:19/2:41  SCENE 3/21  POS 2 ROW 32  FPS 70.0  SYNC ", 0), 0u) << line;
  EXPECT_EQ(line.find("PAUSED"), std::string::npos);
  EXPECT_EQ(line.find("VOLUME"), std::string::npos);
  EXPECT_EQ(hud_note(), "");

  hud_set_sync(3);
  viewer_set_paused(true);
  viewer_set_volume(70);
  line = hud_line(70.0);
  EXPECT_NE(line.find("SYNC 3 0.0s ago  PAUSED"), std::string::npos) << line;
  EXPECT_NE(line.find("  PAUSED  VOLUME 70"), std::string::npos) << line;
  EXPECT_EQ(hud_note(), "PAUSED");
  hud_show_volume();
  EXPECT_EQ(hud_note(), "PAUSED  VOLUME 70");
  viewer_set_muted(true);
  EXPECT_NE(hud_line(70.0).find("MUTED"), std::string::npos);
  // [ or ]: the offset joins the note, and the line before its data folder.
  hud_set_data_folder("/home/Ann/Data");
  change_av_offset_ms(5);
  EXPECT_EQ(hud_text(false, 70.0, steady_now_ns()), "PAUSED  MUTED  AV OFFSET +5 MS");
  line = hud_text(true, 70.0, steady_now_ns());
  EXPECT_NE(line.find("  MUTED  AV OFFSET +5 MS  DATA /home/Ann/Data"), std::string::npos) << line;
  set_av_offset_ms(0);
  hud_set_data_folder("");

  fast_forward_begin();
  EXPECT_EQ(hud_note(), "SEEKING");
  fast_forward_cancel();
  viewer_set_paused(false);
  viewer_set_muted(false);
  viewer_set_volume(100);

  // The bar: where position 4 starts; the scene boundaries at every position up to 20.
  hud_set_status(4, 0);
  EXPECT_NEAR(hud_elapsed_fraction(), 256.0 / 1342.0, 1e-9);
  const std::vector<double> marks = hud_scene_marks();
  ASSERT_EQ(marks.size(), 20u);
  EXPECT_NEAR(marks.front(), 64.0 / 1342.0, 1e-9);
  EXPECT_NEAR(marks.back(), 1280.0 / 1342.0, 1e-9);
}

// A seek shows where it lands from the moment it is asked for, whatever its fast-forward passes
// (the status and commands the fast-forward reads); once started over and landed, the status
// again. The song: 21 positions of 64 rows of 0.12 s.
TEST(HudLine, SeeksShowTheirTargetUntilTheyLand) {
  hud_set_song({std::vector<int>(22, 64), 0.12, 20, 62});
  hud_set_scene_count(21);
  struct Case {
    SeekTarget target;
    const char* line;   // the line's start
    int rows;           // on the timeline
  };
  const Case cases[] = {
      {{SeekKind::scene, 5}, "0:30/2:41  SCENE 5/21  POS 4 ROW 0  FPS 70.0  SYNC -  SEEKING", 256},
      {{SeekKind::scene, 1}, "0:00/2:41  SCENE 1/21  POS 0 ROW 0  FPS 70.0  SYNC -  SEEKING", 0},
      {{SeekKind::time, 100000000000}, "1:39/2:41  SCENE 14/21  POS 13 ROW 1  FPS 70.0  SYNC -  SEEKING", 833},
      // Retrace 701 starts 10.0024 s in: row 83.
      {{SeekKind::retrace, 701}, "0:09/2:41  SCENE 2/21  POS 1 ROW 19  FPS 70.0  SYNC -  SEEKING", 83},
  };
  flow_restartable.store(true);
  for (const Case& c : cases) {
    hud_set_status(2, 10);
    current_scene.store(3);
    hud_set_sync(4);
    viewer_request_seek(c.target);
    const std::string line = hud_line(70.0);
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
    EXPECT_NEAR(hud_elapsed_fraction(), c.rows / 1342.0, 1e-9) << c.line;
    // The flow takes the request at its next checkpoint and starts over; the fast-forward's
    // status reads do not show.
    try {
      viewer_checkpoint();
      ADD_FAILURE() << "no restart";
    } catch (const FlowRestart& restart) {
      EXPECT_EQ(int(restart.target.kind), int(c.target.kind));
      EXPECT_EQ(restart.target.value, c.target.value);
      hud_restart(-1, -1);
      fast_forward_begin();
      viewer_seek_started(restart.request);
    }
    EXPECT_FALSE(viewer_seek_requested());
    hud_set_status(7, 3);
    EXPECT_EQ(hud_line(70.0).rfind(c.line, 0), 0u);
    fast_forward_cancel();
    EXPECT_EQ(hud_line(70.0), "0:54/2:41  SCENE 3/21  POS 7 ROW 3  FPS 70.0  SYNC -");
  }
  flow_restartable.store(false);
}

// A song that sends 0 on every row (its other commands now and then) says so beside the last
// other command; a few rows without commands, or a jump, end that.
TEST(HudLine, SyncSaysWhenZeroComesOnEveryRow) {
  hud_set_song({std::vector<int>(22, 64), 0.12, 20, 62});
  hud_set_scene_count(21);
  const auto sync_field = [] {
    const std::string line = hud_line(70.0);
    const size_t at = line.find("SYNC ");
    return at == std::string::npos ? line : line.substr(at, line.find("  ", at) - at);
  };
  int position = 5, row = 0;
  // Each row: its commands, then its status.
  const auto play_row = [&](bool zero) {
    if (zero) hud_set_sync(0);
    hud_set_status(position, ++row);
  };
  hud_set_status(5, 0);
  hud_set_sync(2);
  play_row(true);
  play_row(true);
  EXPECT_EQ(sync_field(), "SYNC 2 0.0s ago");   // two rows are not yet "every row"
  for (int i = 0; i < 10; ++i) play_row(true);
  EXPECT_EQ(sync_field(), "SYNC 2 0.0s ago, 0 every row");
  play_row(false);
  EXPECT_EQ(sync_field(), "SYNC 2 0.0s ago, 0 every row");   // one row late: still
  play_row(false);
  EXPECT_EQ(sync_field(), "SYNC 2 0.0s ago");
  // A jump to another position: the rows start counting again.
  position = 9;
  row = 0;
  hud_set_status(position, row);
  for (int i = 0; i < 2; ++i) play_row(true);
  EXPECT_EQ(sync_field(), "SYNC 2 0.0s ago");
  play_row(true);
  EXPECT_EQ(sync_field(), "SYNC 2 0.0s ago, 0 every row");
}

// A notice (F12's screenshot) shows for two seconds, with F1's line or alone.
TEST(HudLine, NoticesShowWithOrWithoutTheLine) {
  hud_show_notice("SCREENSHOT SAVED retrace-0001.png");
  const int64_t later = steady_now_ns() + 2100000000;   // every note, the last test's too, is gone then
  const std::string alone = hud_text(false, 70.0, steady_now_ns());
  EXPECT_NE(alone.find("SCREENSHOT SAVED retrace-0001.png"), std::string::npos) << alone;
  const std::string line = hud_text(true, 70.0, steady_now_ns());
  EXPECT_NE(line.find("  SCREENSHOT SAVED retrace-0001.png"), std::string::npos) << line;
  viewer_set_paused(true);
  EXPECT_EQ(hud_note().rfind("PAUSED  ", 0), 0u) << hud_note();
  viewer_set_paused(false);
  while (steady_now_ns() < later) sleep_until_ns(later);
  EXPECT_EQ(hud_note(), "");
}

}  // namespace
