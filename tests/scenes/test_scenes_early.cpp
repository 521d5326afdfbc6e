// Scenes 1 to 9 driven by a scripted music status: windows, stages, motion, end conditions,
// the quit paths and the key "1" jump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenes/stage.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "effects/filters.h"
#include "effects/zoom.h"
#include "render3d/object3d.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "support/exit_catch.h"
#include "support/fake_player.h"
#include "support/scene_fixture.h"

namespace {

using Frame = std::vector<uint8_t>;
using fake_player::Status;

// Every script here is complete: a scene that outlives it fails (ScriptExhausted), never hangs.
void setup() {
  setup_scene_fixture();
  fake_player::set_repeat_last(false);
}

class EarlyScenes : public ::testing::Test {
 protected:
  void SetUp() override { setup(); }
  void TearDown() override { teardown_scene_fixture(); }
};

// count statuses (position, row), appended to the script.
void then(int position, int row, int count = 1) { fake_player::script_repeat({position, row}, count); }

Frame copy_of(const uint8_t* bytes, int size = FRAME_BYTES) { return Frame(bytes, bytes + size); }

// The frame the title's first phase shows when pic_f1 is black: half the dive picture, blurred.
Frame dive_frame(const uint8_t* picture, int width, int height) {
  Frame f(FRAME_BYTES);
  if (width == 0)
    std::memcpy(f.data(), picture, FRAME_BYTES);
  else
    zoom_picture(picture, f.data(), width, height);
  for (uint8_t& v : f) v >>= 1;
  blur_cross(f.data());
  blur_horizontal(f.data());
  return f;
}

// ---------------------------------------------------------------- scene 1

TEST_F(EarlyScenes, TitleWindowsOfTheFirstFramesAndTheBounceSpeed) {
  const int expected[5][2] = {{240, 150}, {237, 148}, {234, 146}, {230, 144}, {225, 141}};
  then(0, 0, 5);   // entry and frames 1..4
  then(0, 32);     // frame 5 ends phase 1
  then(0, 62);
  then(1, 0);
  std::vector<Frame> zooms;
  double height_after_first = 0;
  fake_player::on_status([&](int call) {
    if (call >= 2 && call <= 6) zooms.push_back(copy_of(stage.scratch_frame));
    if (call == 2) height_after_first = stage.scene_state.title_zoom_height;
  });
  scene_01();
  ASSERT_EQ(zooms.size(), 5u);
  for (int k = 0; k < 5; ++k) {
    Frame want(FRAME_BYTES);
    zoom_picture(stage.pic_f1, want.data(), expected[k][0], expected[k][1]);
    EXPECT_EQ(zooms[k], want) << "frame " << k + 1;
  }
  EXPECT_EQ(150.0 - height_after_first, 1.5);   // bounce_speed after frame 1
}

TEST_F(EarlyScenes, TitleDiveThroughThreePictures) {
  std::memset(stage.pic_f1, 0, FRAME_BYTES);   // the bouncing picture adds nothing
  // Disjoint value ranges tell the pictures apart at the centre of the blurred frame.
  for (int i = 0; i < FRAME_BYTES; ++i) {
    stage.pic_zoom_3[i] = static_cast<uint8_t>(2 + (i * 7 + i / 320) % 58);
    stage.pic_zoom_2[i] = static_cast<uint8_t>(100 + (i * 5 + i / 320) % 58);
    stage.pic_zoom_1[i] = static_cast<uint8_t>(200 + (i * 3 + i / 320) % 54);
  }
  then(0, 0, 41);
  then(0, 32);
  then(0, 62);
  then(1, 0);
  start_capture();
  scene_01();
  const auto frames = captured_frames();
  ASSERT_EQ(frames.size(), 41u);
  for (size_t k = 0; k < frames.size(); ++k) {
    const int centre = frames[k][320 * 100 + 160];
    const int stage = centre < 32 ? 0 : centre < 90 ? 1 : 2;
    EXPECT_EQ(stage, k < 23 ? 0 : k < 34 ? 1 : 2) << "frame " << k + 1 << " centre " << centre;
  }
  EXPECT_EQ(frames[0], dive_frame(stage.pic_zoom_3, 320, 200));
  EXPECT_EQ(frames[22], dive_frame(stage.pic_zoom_3, 163, 102));
  EXPECT_EQ(frames[23], dive_frame(stage.pic_zoom_2, 320, 200));
  EXPECT_EQ(frames[34], dive_frame(stage.pic_zoom_1, 0, 0));
  EXPECT_EQ(frames[40], dive_frame(stage.pic_zoom_1, 0, 0));
}

// Phase 2 on a black feedback frame: rows 62..142 show title rows 0..80 as they were before
// the glow blurred rows 1..79.
TEST_F(EarlyScenes, TitleRowsSitAtFrameRows62To142) {
  std::memset(stage.pic_f1, 0, FRAME_BYTES);
  std::memset(stage.blur_frame, 0, FRAME_BYTES);
  const Frame title = copy_of(stage.pic_title, TITLE_BYTES);
  then(0, 32, 2);   // entry: phase 1 over at once; between the phases
  then(0, 40);      // frame 1 of phase 2
  then(0, 62);
  then(1, 0);
  start_capture();
  scene_01();
  const auto frames = captured_frames();
  ASSERT_EQ(frames.size(), 2u);
  for (int i = 0; i < FRAME_BYTES; ++i) {
    const int y = i / 320;
    const uint8_t want = y >= 62 && y <= 142 ? title[i - 320 * 62] : 0;
    ASSERT_EQ(frames[0][i], want) << "pixel " << i % 320 << "," << y;
  }
  EXPECT_EQ(std::memcmp(stage.pic_title, title.data(), 320), 0);                   // row 0 kept
  EXPECT_EQ(std::memcmp(stage.pic_title + 320 * 80, title.data() + 320 * 80, 320), 0);  // row 80 kept
  EXPECT_NE(std::memcmp(stage.pic_title + 320, title.data() + 320, 320 * 79), 0);  // rows 1..79 blurred
}

// The key "1" in phase 1: one jump to position 15, scene 16 runs, phase 1 goes on.
TEST_F(EarlyScenes, KeyOneJumpsToScene16AndComesBack) {
  then(0, 0, 3);   // entry, frames 1 and 2; the key arrives with frame 2's status
  fake_player::key_at(3, '1');
  fake_player::raise_at(3, 0);
  then(16, 0);     // scene 16's entry read: it is over at once
  then(16, 1);     // frame 3 of the title
  then(16, 32);    // frame 4 ends phase 1
  then(16, 62);
  then(17, 0);
  int request_after_jump = -1;
  fake_player::on_status([&](int call) {
    if (call == 5) request_after_jump = stage.quit_request;
  });
  start_capture();
  scene_01();
  ASSERT_EQ(fake_player::jumps().size(), 1u);
  EXPECT_EQ(fake_player::jumps()[0].position, 15);
  EXPECT_EQ(fake_player::jumps()[0].after_status_calls, 3);
  EXPECT_EQ(request_after_jump, 0);
  EXPECT_EQ(stage.quit_request, 0);
  const auto trace = captured_trace();
  EXPECT_EQ(trace_lines_of(trace, 'J'), std::vector<std::string>{"J 15"});
  EXPECT_EQ(trace_lines_of(trace, 'P').size(), 4u);   // frames 1 to 4 of the title
}

TEST_F(EarlyScenes, KeyOneOutsidePhaseOneStaysPending) {
  then(0, 32, 2);
  then(0, 40);
  fake_player::key_at(3, '1');
  fake_player::raise_at(3, 0);
  then(0, 62);
  then(1, 0);
  scene_01();
  EXPECT_TRUE(fake_player::jumps().empty());
  EXPECT_EQ(stage.quit_request, 2);
}

// The fades: scene 1 waits for a retrace before each step, scene 3 does not.
TEST_F(EarlyScenes, FadesToWhite) {
  const struct {
    void (*scene)();
    std::vector<Status> script;
    std::vector<std::string> tail;
  } cases[] = {
      {scene_01, {{0, 32}, {0, 62}, {0, 62}, {0, 63}, {1, 0}},
       {"S 0 62", "T 1", "B", "S 0 63", "T 2", "B", "S 1 0"}},
      {scene_03, {{2, 62}, {2, 63}, {2, 0}, {3, 0}}, {"S 2 63", "B", "S 2 0", "B", "S 3 0"}},
  };
  for (const auto& c : cases) {
    setup();
    fake_player::script(c.script);
    start_capture();
    c.scene();
    auto trace = captured_trace();
    ASSERT_GE(trace.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(trace.end() - c.tail.size(), trace.end()), c.tail);
    EXPECT_TRUE(trace_lines_of(trace, 'P').empty());
  }
}

// ---------------------------------------------------------------- end conditions

// A phase whose end holds at entry presents nothing; the entry steps still happen.
TEST_F(EarlyScenes, PhasesOverAtEntryPresentNothing) {
  const struct {
    const char* name;
    void (*scene)();
    Status status;
    const uint8_t* const* palette;   // uploaded at entry, or null
    uint8_t* const* cleared;         // cleared at entry, or null
  } cases[] = {
      {"scene_01", scene_01, {1, 62}, &stage.palette_main, &stage.scratch_frame},
      {"scene_02", scene_02, {2, 0}, &stage.palette_reversed, nullptr},
      {"scene_03", scene_03, {3, 62}, &stage.palette_reversed, nullptr},
      {"scene_04", scene_04, {4, 0}, &stage.palette_reversed, nullptr},
      {"scene_05", scene_05, {5, 0}, &stage.palette_reversed, nullptr},
      {"scene_06", scene_06, {6, 32}, nullptr, &stage.blur_frame},
      {"scene_07", scene_07, {7, 0}, nullptr, &stage.blur_frame},
      {"scene_08", scene_08, {8, 0}, nullptr, &stage.blur_frame},
      {"scene_09", scene_09, {9, 0}, nullptr, &stage.blur_frame},
  };
  for (const auto& c : cases) {
    setup();
    fake_player::set_repeat_last(true);
    fake_player::script({c.status});
    start_capture();
    c.scene();
    const auto trace = captured_trace();
    EXPECT_TRUE(trace_lines_of(trace, 'P').empty()) << c.name;
    EXPECT_TRUE(trace_lines_of(trace, 'B').empty()) << c.name;
    const auto uploads = trace_lines_of(trace, 'L');
    if (c.palette) {
      char line[16];
      std::snprintf(line, sizeof line, "L %08x", crc32_of(*c.palette, PALETTE_BYTES));
      EXPECT_EQ(uploads, std::vector<std::string>{line}) << c.name;
      EXPECT_EQ(std::memcmp(vga.colour_table, *c.palette, PALETTE_BYTES), 0) << c.name;
    } else {
      EXPECT_TRUE(uploads.empty()) << c.name;
    }
    if (c.cleared) {
      EXPECT_EQ(copy_of(*c.cleared), Frame(FRAME_BYTES, 0)) << c.name;
    }
  }
}

// Thresholds are compared unsigned: a negative value is never below them.
TEST_F(EarlyScenes, NegativeStatusEndsPhases) {
  fake_player::set_repeat_last(true);
  fake_player::script({{-1, -1}});
  start_capture();
  scene_02();
  scene_06();
  EXPECT_TRUE(trace_lines_of(captured_trace(), 'P').empty());
}

// ---------------------------------------------------------------- scenes 2 to 5

TEST_F(EarlyScenes, CentreAndTiltOfTheFirstObject) {
  std::vector<int32_t> centre, tilt;
  fake_player::on_status([&](int) {
    centre.push_back(stage.scene_state.object_centre_y);
    tilt.push_back(stage.scene_state.object_tilt);
  });
  then(1, 0, 61);   // scene 2: 60 frames
  then(2, 0);
  scene_02();
  for (size_t k = 0; k < 60; ++k)
    EXPECT_EQ(centre[k], k < 50 ? 250 - 2 * int32_t(k) : 150) << "scene 2 frame " << k + 1;

  fake_player::reset();
  fake_player::set_repeat_last(false);
  centre.clear();
  tilt.clear();
  fake_player::on_status([&](int) {
    centre.push_back(stage.scene_state.object_centre_y);
    tilt.push_back(stage.scene_state.object_tilt);
  });
  then(3, 0, 51);   // scene 4: 50 frames
  then(4, 0);
  scene_04();
  for (size_t k = 0; k < 50; ++k) {
    EXPECT_EQ(tilt[k], k < 44 ? 100 + 6 * int32_t(k) : 359) << "scene 4 frame " << k + 1;
    EXPECT_EQ(centre[k], k < 25 ? 150 - 2 * int32_t(k) : 100) << "scene 4 frame " << k + 1;
  }
  EXPECT_EQ(stage.scene_state.floor_strip_row, 27);
}

// One frame of the floor recipe, rebuilt from the pieces: the background blurred before it is
// copied, the picture added before it is blurred.
TEST_F(EarlyScenes, FloorSceneFirstFrame) {
  const struct {
    void (*scene)();
    uint8_t* const* picture;
    int position;
    bool sliding;
  } cases[] = {{scene_02, &stage.pic_vastela, 1, false}, {scene_04, &stage.pic_2nd, 3, true}};
  for (const auto& c : cases) {
    setup();
    const Frame background = copy_of(stage.blur_frame);
    const Frame picture = copy_of(*c.picture);
    then(c.position, 0);        // entry
    then(c.position + 1, 32, 2);   // frame 1 ends the scene (both phases of scene 6)
    start_capture();
    c.scene();
    const auto frames = captured_frames();
    ASSERT_EQ(frames.size(), 1u);
    Frame want = background;
    blur_cross(want.data());
    EXPECT_EQ(copy_of(stage.blur_frame), want);
    overlay_frame(want.data(), scene3d.objects[0].render_target);
    overlay_frame(want.data(), stage.pic_tausta);
    add_frame_saturated(want.data(), picture.data());
    stage.scene_state.floor_strip_row = 0;
    if (c.sliding)
      draw_floor_strip(want.data(), 27);
    else
      draw_floor_strip_full(want.data());
    EXPECT_EQ(frames[0], want);
    Frame blurred = picture;
    blur_cross(blurred.data());
    EXPECT_EQ(copy_of(*c.picture), blurred);
  }
}

// ---------------------------------------------------------------- scenes 6 to 9

TEST_F(EarlyScenes, DepthOfTheSecondObject) {
  const struct {
    int32_t start;
    std::vector<int32_t> renders;
  } cases[] = {
      {800, {800, 850, 900, 950, 1000, 1050, 1100, 1150, 1200, 1250, 1300, 1350, 1400, 1450, 1500, 1500, 1500}},
      {1480, {1480, 1530, 1530, 1530}},
      {1500, {1500, 1500, 1500}},
  };
  for (const auto& c : cases) {
    setup();
    scene3d.objects[1].distance = c.start;
    std::vector<int32_t> seen;
    fake_player::on_status([&](int) { seen.push_back(scene3d.objects[1].distance); });
    then(5, 0, int(c.renders.size()) + 1);
    then(6, 32, 2);   // the end of phase A; phase B over at once
    scene_06();
    seen.resize(c.renders.size());
    EXPECT_EQ(seen, c.renders) << "from " << c.start;
  }
}

TEST_F(EarlyScenes, CommandThreeThrowsTheObjectForward) {
  std::vector<int32_t> seen;
  fake_player::on_status([&](int) { seen.push_back(scene3d.objects[1].distance); });
  then(6, 0, 20);
  then(7, 0);
  fake_player::raise_at(17, 3);   // after frame 16, at depth 1500
  scene_07();
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_EQ(seen[16], 1500);
  // Frame 17 renders at the thrown depth; from there it climbs by 50 while below 1500.
  int32_t depth = seen[17] - 50;
  EXPECT_GE(depth, 300);
  EXPECT_LE(depth, 899);
  for (size_t k = 17; k < seen.size(); ++k) {
    if (depth < 1500) depth += 50;
    EXPECT_EQ(seen[k], depth) << "status call " << k + 1;
  }
}

// Scenes 6 and 7 blur the trail before composing it; scenes 8 and 9 after.
TEST_F(EarlyScenes, TrailBlurOrder) {
  const struct {
    void (*scene)();
    int position;
    bool blurred_before;
  } cases[] = {{scene_06, 5, true}, {scene_07, 6, true}, {scene_08, 7, false}, {scene_09, 8, false}};
  for (const auto& c : cases) {
    setup();
    scene3d.objects[1].draw_enabled = 0;   // the trail image alone, whatever the renderer draws
    fill_pattern(scene3d.objects[1].render_target, FRAME_BYTES, 40);
    const Frame trail = copy_of(scene3d.objects[1].render_target);
    Frame blurred = trail;
    blur_cross(blurred.data());
    const Frame minne = copy_of(stage.pic_minne);
    then(c.position, 0);        // entry
    then(c.position + 1, 32, 2);   // frame 1 ends the scene (both phases of scene 6)
    start_capture();
    c.scene();
    const auto frames = captured_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(copy_of(scene3d.objects[1].render_target), blurred);
    for (int i = 0; i < FRAME_BYTES; ++i) {
      if (i % 320 >= 290) continue;   // the strip column
      const int want = c.blurred_before ? std::min(255, blurred[i] + minne[i]) : trail[i];
      ASSERT_EQ(frames[0][i], want) << "pixel " << i;
    }
  }
}

// Scene 6 smears pic_minne from the first frame of phase B on; scene 9 smears the title card
// once per frame with sync_flag_1 set, and scene 8 never.
TEST_F(EarlyScenes, SmearedPictures) {
  auto smeared = [](Frame f, int times) {
    for (int k = 0; k < times; ++k) blur_horizontal(f.data());
    return f;
  };
  {
    const Frame minne = copy_of(stage.pic_minne);
    then(5, 0, 3);    // entry, phase A frames 1 and 2
    then(5, 32, 4);   // frame 3 ends phase A; between the phases; phase B frames 1 and 2
    then(6, 0);       // phase B frame 3 ends the scene
    scene_06();
    EXPECT_EQ(copy_of(stage.pic_minne), smeared(minne, 3));
  }
  const struct {
    void (*scene)();
    int position;
    int smears;
  } cases[] = {{scene_08, 7, 0}, {scene_09, 8, 2}};
  for (const auto& c : cases) {
    setup();
    const Frame card = copy_of(stage.pic_vasttitl);
    then(c.position, 0, 6);
    then(c.position + 1, 0);
    fake_player::raise_at(3, 4);   // flag on for frames 3 and 4
    fake_player::raise_at(5, 5);
    start_capture();
    c.scene();
    EXPECT_EQ(copy_of(stage.pic_vasttitl), smeared(card, c.smears));
    EXPECT_EQ(captured_frames().size(), 6u);
  }
}

// ---------------------------------------------------------------- Esc

// quit_request 1 during a frame: that frame is presented, then the end with 255.
TEST_F(EarlyScenes, EscStillPresentsTheFrame) {
  const struct {
    void (*scene)();
    int position;
  } cases[] = {{scene_01, 0}, {scene_02, 1}, {scene_06, 5}, {scene_09, 8}};
  for (const auto& c : cases) {
    setup();
    then(c.position, 0, 10);
    fake_player::on_status([](int call) {
      if (call == 1) stage.quit_request = QUIT_ESCAPE;   // already set while frame 1 is drawn
    });
    start_capture();
    EXPECT_EQ(exit_status_of(c.scene), 255);
    const auto trace = captured_trace();
    EXPECT_EQ(trace_lines_of(trace, 'P').size(), 1u);
    EXPECT_EQ(trace.back(), "E 255");
  }
  // Through the keyboard: Esc read by the sync handler at the status after frame 2.
  setup();
  then(1, 0, 10);
  fake_player::key_at(3, 27);
  fake_player::raise_at(3, 9);
  start_capture();
  EXPECT_EQ(exit_status_of(scene_02), 255);
  EXPECT_EQ(trace_lines_of(captured_trace(), 'P').size(), 2u);
}

}  // namespace
