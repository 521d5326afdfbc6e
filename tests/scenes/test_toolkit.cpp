// The frame operations, the scene-state start values and the end of a frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scenes/stage.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "support/exit_catch.h"
#include "support/fake_player.h"
#include "support/scene_fixture.h"

namespace {

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override { setup_scene_fixture(); }
  void TearDown() override { teardown_scene_fixture(); }
};

std::vector<uint8_t> frame_of(uint8_t value) { return std::vector<uint8_t>(FRAME_BYTES, value); }

// One pixel rule per case: destination value, source value, expected result.
struct PixelCase {
  const char* operation;
  void (*apply)(uint8_t* dst, const uint8_t* src);
  uint8_t dst, src, expected;
};

TEST_F(Toolkit, PixelRulesOfTheCompositionOperations) {
  const PixelCase cases[] = {
      {"add", add_frame_saturated, 100, 200, 255},
      {"add", add_frame_saturated, 100, 155, 255},
      {"add", add_frame_saturated, 100, 154, 254},
      {"add", add_frame_saturated, 77, 0, 77},
      {"add", add_frame_saturated, 255, 0, 255},
      {"overlay", overlay_frame, 42, 0, 42},
      {"overlay", overlay_frame, 42, 1, 1},
      {"overlay", overlay_frame, 0, 255, 255},
      {"overlay_half", overlay_frame_half, 42, 0, 42},
      {"overlay_half", overlay_frame_half, 42, 1, 0},
      {"overlay_half", overlay_frame_half, 42, 255, 127},
      {"overlay_half", overlay_frame_half, 42, 200, 100},
      {"average", [](uint8_t* d, const uint8_t* s) { average_frames(d, d, s); }, 255, 254, 254},
      {"average", [](uint8_t* d, const uint8_t* s) { average_frames(d, s, d); }, 0, 255, 127},
      {"average", [](uint8_t* d, const uint8_t* s) { average_frames(d, d, s); }, 3, 4, 3},
      {"copy", copy_frame, 9, 0, 0},
  };
  for (const PixelCase& c : cases) {
    auto dst = frame_of(c.dst);
    auto src = frame_of(c.src);
    src[12345] = c.src;  // the rule holds at every index, not only in bulk
    c.apply(dst.data(), src.data());
    EXPECT_EQ(dst, frame_of(c.expected)) << c.operation << " dst " << int(c.dst) << " src " << int(c.src);
  }
  auto dst = frame_of(9);
  clear_frame(dst.data());
  EXPECT_EQ(dst, frame_of(0));
}

TEST_F(Toolkit, AverageIntoAThirdFrameLeavesTheInputs) {
  auto a = frame_of(10), b = frame_of(21), dst = frame_of(0);
  average_frames(dst.data(), a.data(), b.data());
  EXPECT_EQ(dst, frame_of(15));
  EXPECT_EQ(a, frame_of(10));
  EXPECT_EQ(b, frame_of(21));
}

TEST_F(Toolkit, AdvanceAngleWrapsToZeroNotModulo) {
  const struct {
    int32_t from, step, expected;
  } cases[] = {{357, 6, 0}, {351, 9, 0}, {358, 3, 0}, {357, 3, 0}, {356, 3, 359},
               {353, 6, 359}, {0, 9, 9}, {359, 9, 0}};
  for (const auto& c : cases) {
    int32_t angle = c.from;
    advance_angle(angle, c.step);
    EXPECT_EQ(angle, c.expected) << c.from << " + " << c.step;
  }
}

TEST_F(Toolkit, FullFloorStripSkipsItsTransparentValue) {
  auto dst = frame_of(7);
  draw_floor_strip_full(dst.data());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t v = x >= 290 ? stage.pic_kerrokst[30 * y + x - 290] : 7;
      ASSERT_EQ(dst[320 * y + x], v == 255 ? 7 : v) << x << "," << y;
    }
}

TEST_F(Toolkit, StripColumnComesFromTausta) {
  auto dst = frame_of(3);
  copy_strip_column(dst.data());
  for (int i = 0; i < FRAME_BYTES; ++i) ASSERT_EQ(dst[i], i % 320 >= 290 ? stage.pic_tausta[i] : 3) << i;
}

// The strip shows through pic_tausta's window (255) from floor_strip_row down, strip row 0 first.
TEST_F(Toolkit, SlidingStripFromRow162) {
  for (int i = 0; i < FRAME_BYTES; ++i)
    if (i % 320 >= 290) stage.pic_tausta[i] = 255;
  stage.pic_tausta[320 * 170 + 300] = 4;  // not a window pixel
  stage.scene_state.floor_strip_row = 162;
  auto dst = frame_of(5);
  draw_floor_strip(dst.data(), 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      uint8_t expected = 5;
      if (x >= 290 && y >= 162 && !(y == 170 && x == 300)) expected = stage.pic_kerrokst[30 * (y - 162) + x - 290];
      ASSERT_EQ(dst[320 * y + x], expected) << x << "," << y;
    }
  EXPECT_EQ(stage.scene_state.floor_strip_row, 163);
}

TEST_F(Toolkit, SlidingStripStopsAtItsLimitAndNeverGoesBack) {
  const struct {
    int32_t row, limit, after;
  } cases[] = {{0, 27, 1}, {26, 27, 27}, {27, 27, 27}, {54, 27, 54}, {199, 200, 200}};
  for (const auto& c : cases) {
    stage.scene_state.floor_strip_row = c.row;
    auto dst = frame_of(0);
    draw_floor_strip(dst.data(), c.limit);
    EXPECT_EQ(stage.scene_state.floor_strip_row, c.after) << c.row << " limit " << c.limit;
  }
}

TEST_F(Toolkit, SceneStateStartValues) {
  stage.scene_state = SceneState{77, 77, 77, 77, 77, 77, 1.0, 1.0, 1.0, 1.0};
  stage_fresh();   // the stage as a run begins it
  EXPECT_EQ(stage.scene_state.floor_strip_row, 0);
  EXPECT_EQ(stage.scene_state.object_angle, 0);
  EXPECT_EQ(stage.scene_state.object_centre_y, 250);
  EXPECT_EQ(stage.scene_state.object_tilt, 100);
  EXPECT_EQ(stage.scene_state.spin_angle, 0);
  EXPECT_EQ(stage.scene_state.tilt_angle, 0);
  EXPECT_EQ(stage.scene_state.zoom_width, 320.0);
  EXPECT_EQ(stage.scene_state.zoom_height, 200.0);
  EXPECT_EQ(stage.scene_state.title_zoom_width, 240.0);
  EXPECT_EQ(stage.scene_state.title_zoom_height, 150.0);
}

TEST_F(Toolkit, FinishFramePresentsReadsStatusAndLeavesOtherRequests) {
  fake_player::script({{7, 33}});
  auto frame = frame_of(0);
  fill_pattern(frame.data(), FRAME_BYTES, 9);
  stage.quit_request = QUIT_JUMP;
  finish_frame(frame.data());
  EXPECT_EQ(std::memcmp(vga.screen, frame.data(), FRAME_BYTES), 0);
  EXPECT_EQ(stage.music_position, 7);
  EXPECT_EQ(stage.music_row, 33);
  EXPECT_EQ(stage.quit_request, 2);
  EXPECT_EQ(fake_player::status_calls(), 1);
}

// Esc seen by the sync handler during the status read: the frame is on the screen, then the end.
TEST_F(Toolkit, EscAtTheStatusReadEndsAfterThePresent) {
  fake_player::script({{0, 0}});
  fake_player::key_at(1, 27);
  fake_player::raise_at(1, 0);
  auto frame = frame_of(0);
  fill_pattern(frame.data(), FRAME_BYTES, 4);
  EXPECT_EQ(exit_status_of([&] { finish_frame(frame.data()); }), 255);
  EXPECT_EQ(std::memcmp(vga.screen, frame.data(), FRAME_BYTES), 0);
  EXPECT_EQ(stage.pic_f1, nullptr);  // shut down: the buffers are released
}

// Every scene entered with all its phases over: the trace holds only its entry steps, the status
// reads between its phases and its tail, in order. One read too many or too few, or a palette
// upload on the wrong side of the entry read, shifts the whole run.
TEST_F(Toolkit, EntryAndBetweenPhaseStepsOfEveryScenePastItsEnd) {
  const struct {
    const char* name;
    void (*scene)();
    fake_player::Status status;
    std::vector<std::string> trace;   // "S" is a status read, "L main" / "L reversed" an upload
  } cases[] = {
      {"scene_01", scene_01, {1, 62}, {"L main", "S", "S", "S"}},   // entry, between, fade
      {"scene_02", scene_02, {2, 0}, {"L reversed", "S"}},
      {"scene_03", scene_03, {3, 62}, {"L reversed", "S", "S"}},    // entry, fade
      {"scene_04", scene_04, {4, 0}, {"L reversed", "S"}},
      {"scene_05", scene_05, {5, 0}, {"L reversed", "S"}},
      {"scene_06", scene_06, {6, 32}, {"S", "S"}},                  // entry, between
      {"scene_07", scene_07, {7, 0}, {"S"}},
      {"scene_08", scene_08, {8, 0}, {"S"}},
      {"scene_09", scene_09, {9, 0}, {"S"}},
      {"scene_10", scene_10, {10, 32}, {"S", "L main"}},            // nothing between A and B
      {"scene_11", scene_11, {11, 48}, {"S", "S", "S", "S"}},       // entry, three between
      {"scene_12", scene_12, {12, 32}, {"L reversed", "S"}},        // nothing between A and B
      {"scene_13", scene_13, {13, 0}, {"S", "L main"}},
      {"scene_14", scene_14, {14, 0}, {"S"}},
      {"scene_15", scene_15, {15, 0}, {"S"}},
      {"scene_16", scene_16, {16, 0}, {"S"}},
      {"scene_17", scene_17, {17, 0}, {"S"}},
      {"scene_18", scene_18, {18, 0}, {"S"}},
      {"scene_19", scene_19, {19, 0}, {"S"}},
      {"scene_20", scene_20, {20, 0}, {"S"}},
      {"scene_21", scene_21, {21, 62}, {"S", "L main", "V varko"}},
  };
  for (const auto& c : cases) {
    setup_scene_fixture();
    fake_player::script({c.status});
    char line[32];
    std::vector<std::string> want;
    for (const std::string& step : c.trace) {
      if (step == "S")
        std::snprintf(line, sizeof line, "S %d %d", c.status.position, c.status.row);
      else if (step == "V varko")
        std::snprintf(line, sizeof line, "V %08x", crc32_of(stage.pic_varko, FRAME_BYTES));
      else
        std::snprintf(line, sizeof line, "L %08x",
                      crc32_of(step == "L main" ? stage.palette_main : stage.palette_reversed, PALETTE_BYTES));
      want.push_back(line);
    }
    start_capture();
    c.scene();
    EXPECT_EQ(captured_trace(), want) << c.name;
  }
}

}  // namespace
