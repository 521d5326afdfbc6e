// Scenes 10 to 21 driven by a scripted music status: the feedback zoom, the credits merges, the
// third object's trail and pic_varko, the closing scenes' compositions, motion and final wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scenes/stage.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "effects/filters.h"
#include "effects/zoom.h"
#include "render3d/object3d.h"
#include "render3d/render.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "support/exit_catch.h"
#include "support/fake_player.h"
#include "support/scene_fixture.h"

namespace {

using Frame = std::vector<uint8_t>;
using fake_player::Status;

class LateScenes : public ::testing::Test {
 protected:
  void SetUp() override { setup_scene_fixture(); }
  void TearDown() override { teardown_scene_fixture(); }
};

// count statuses (position, row), appended to the script.
void then(int position, int row, int count = 1) { fake_player::script_repeat({position, row}, count); }

Frame copy_of(const uint8_t* bytes) { return Frame(bytes, bytes + FRAME_BYTES); }

Frame zoomed(const Frame& source, int width, int height) {
  Frame out(FRAME_BYTES);
  zoom_picture(source.data(), out.data(), width, height);
  return out;
}

Frame averaged(const Frame& a, const Frame& b) {
  Frame out(FRAME_BYTES);
  average_frames(out.data(), a.data(), b.data());
  return out;
}

// The strip columns as the frame drawn with floor_strip_row at `row` shows them.
void add_strip(Frame& frame, int32_t row, int32_t limit) {
  const int32_t saved = stage.scene_state.floor_strip_row;
  stage.scene_state.floor_strip_row = row;
  copy_strip_column(frame.data());
  draw_floor_strip(frame.data(), limit);
  stage.scene_state.floor_strip_row = saved;
}

std::string crc_line(char kind, const uint8_t* bytes, int size) {
  char line[16];
  std::snprintf(line, sizeof line, "%c %08x", kind, crc32_of(bytes, size));
  return line;
}

// Calls fn at every status call that follows a presented frame, with the frame's number from 1:
// the state it sees is the one that frame left behind.
void after_each_frame(std::function<void(int frame)> fn) {
  auto last = std::make_shared<int64_t>(retrace_number());
  auto count = std::make_shared<int>(0);
  fake_player::on_status([=](int) {
    if (retrace_number() == *last) return;
    *last = retrace_number();
    fn(++*count);
  });
}

// ---------------------------------------------------------------- scenes 10 and 11

TEST_F(LateScenes, ZoomStartsOnTheEntryCaptureAndRecapturesAfterTwentyFrames) {
  Frame entry(FRAME_BYTES);
  fill_pattern(entry.data(), FRAME_BYTES, 50);
  copy_picture_to_screen(entry.data());
  const Frame neljas = copy_of(stage.pic_neljas);
  std::vector<Frame> zooms;
  after_each_frame([&](int) { zooms.push_back(copy_of(stage.pic_zoom_2)); });
  then(9, 0, 22);   // entry and frames 1..21
  then(10, 32);     // frame 22 ends both phases
  start_capture();
  scene_10();
  const auto frames = captured_frames();
  ASSERT_EQ(frames.size(), 22u);
  EXPECT_EQ(zooms[0], zoomed(entry, 320, 200));
  EXPECT_EQ(zooms[1], zoomed(entry, 312, 195));
  EXPECT_EQ(zooms[19], zoomed(entry, 168, 105));
  // The reset comes in frame 20's zoom step, before frame 20 is presented: the capture is frame 19.
  const Frame capture(frames[18]);
  EXPECT_EQ(zooms[20], zoomed(capture, 320, 200));
  EXPECT_EQ(zooms[21], zoomed(capture, 312, 195));
  Frame first = averaged(neljas, zooms[0]);
  add_strip(first, 0, 81);
  EXPECT_EQ(frames[0], first);
  EXPECT_EQ(copy_of(stage.blur_frame), neljas);
  EXPECT_EQ(trace_lines_of(captured_trace(), 'L'),
            std::vector<std::string>{crc_line('L', stage.palette_main, PALETTE_BYTES)});
}

// Phase A 7 frames, phase B 8, scene 11 10: one zoom cycle of 20 frames runs through all three,
// and phase B starts on the status phase A read last.
TEST_F(LateScenes, ZoomCycleRunsOnAcrossPhaseAndScene) {
  Frame entry(FRAME_BYTES);
  fill_pattern(entry.data(), FRAME_BYTES, 51);
  copy_picture_to_screen(entry.data());
  const Frame neljas = copy_of(stage.pic_neljas);
  std::vector<Frame> zooms;
  std::vector<double> widths, heights;
  after_each_frame([&](int) {
    zooms.push_back(copy_of(stage.pic_zoom_2));
    widths.push_back(stage.scene_state.zoom_width);
    heights.push_back(stage.scene_state.zoom_height);
  });
  then(9, 0, 7);    // entry, phase A frames 1..6
  then(9, 32, 8);   // A7 ends phase A; B frames 1..7
  then(10, 32);     // B8 ends phase B
  start_capture();
  scene_10();
  then(10, 0, 10);   // scene 11 entry, phase 1 frames 1..9
  then(11, 48, 4);   // frame 10 ends the scene; the reads between the phases
  scene_11();
  const auto frames = captured_frames();
  ASSERT_EQ(frames.size(), 25u);
  for (int n = 1; n <= 25; ++n) {
    EXPECT_EQ(heights[n - 1], 200.0 - 5.0 * (n % 20)) << "frame " << n;
    EXPECT_EQ(widths[n - 1], 320.0 - 8.0 * (n % 20)) << "frame " << n;
  }
  EXPECT_EQ(zooms[15], zoomed(entry, 200, 125));   // scene 11's first frame
  EXPECT_EQ(zooms[20], zoomed(Frame(frames[18]), 320, 200));   // captured in frame 20

  // Phase B's first frame adds pic_neljas blurred once; 8 frames blur it 8 times.
  Frame smeared = neljas;
  blur_horizontal(smeared.data());
  Frame b1 = averaged(neljas, zooms[7]);
  add_frame_saturated(b1.data(), smeared.data());
  add_strip(b1, 7, 81);
  EXPECT_EQ(frames[7], b1);
  for (int k = 1; k < 8; ++k) blur_horizontal(smeared.data());
  EXPECT_EQ(copy_of(stage.pic_neljas), smeared);
}

// Each phase of scene 11 shows the credits so far, the earlier one winning where two overlap,
// and the merges run whether the phases showed frames or not. Dolpha's and sakom's merges follow
// the status read between the phases, brenta's precedes it.
TEST_F(LateScenes, CreditsMergeWithTheEarlierWinning) {
  const struct {
    const char* name;
    std::vector<Status> script;
    int between[3];   // the status calls between phases 1-2, 2-3, 3-4
    int frames, calls;
  } cases[] = {
      {"no frames", {{11, 48}, {11, 48}, {11, 48}, {11, 48}}, {2, 3, 4}, 0, 4},
      {"one frame a phase", {{10, 0}, {10, 16}, {10, 16}, {10, 32}, {10, 32}, {10, 48}, {10, 48}, {11, 0}}, {3, 5, 7}, 4, 8},
  };
  for (const auto& c : cases) {
    setup_scene_fixture();
    // Credits that overlap in parts: kirune on the left, dolpha at the top, brenta in a lattice.
    for (int i = 0; i < FRAME_BYTES; ++i) {
      const int x = i % 320, y = i / 320;
      if (x >= 160) stage.pic_kirune[i] = 0;
      if (y >= 100) stage.pic_dolpha[i] = 0;
      if ((x + y) % 3 == 0) stage.pic_brenta[i] = 0;
    }
    const Frame kirune = copy_of(stage.pic_kirune), dolpha = copy_of(stage.pic_dolpha),
                brenta = copy_of(stage.pic_brenta), sakom = copy_of(stage.pic_sakom), base = copy_of(stage.blur_frame);
    std::vector<Frame> credits(4);   // what phase k shows: credits 1..k, earliest on top
    credits[0] = kirune;
    for (int k = 1; k < 4; ++k) {
      credits[k] = k == 1 ? dolpha : k == 2 ? brenta : sakom;
      overlay_frame(credits[k].data(), credits[k - 1].data());
    }
    fake_player::script(c.script);
    std::vector<Frame> zooms;
    std::vector<bool> merged_at_between;
    int64_t last = retrace_number();
    fake_player::on_status([&](int call) {
      if (retrace_number() != last) {
        last = retrace_number();
        zooms.push_back(copy_of(stage.pic_zoom_2));
      }
      if (call == c.between[0]) merged_at_between.push_back(copy_of(stage.pic_dolpha) != dolpha);
      if (call == c.between[1]) merged_at_between.push_back(copy_of(stage.pic_brenta) != brenta);
      if (call == c.between[2]) merged_at_between.push_back(copy_of(stage.pic_sakom) != sakom);
    });
    start_capture();
    scene_11();
    EXPECT_EQ(fake_player::status_calls(), c.calls) << c.name;
    EXPECT_EQ(merged_at_between, (std::vector<bool>{false, true, false})) << c.name;
    EXPECT_EQ(copy_of(stage.pic_dolpha), credits[1]) << c.name;
    EXPECT_EQ(copy_of(stage.pic_brenta), credits[2]) << c.name;
    EXPECT_EQ(copy_of(stage.pic_sakom), credits[3]) << c.name;
    const auto frames = captured_frames();
    ASSERT_EQ(frames.size(), size_t(c.frames)) << c.name;
    for (int k = 0; k < c.frames; ++k) {
      Frame want = averaged(base, zooms[k]);
      overlay_frame(want.data(), credits[k].data());
      add_strip(want, k, 81);
      EXPECT_EQ(frames[k], want) << c.name << " phase " << k + 1;
    }
  }
}

// ---------------------------------------------------------------- scene 12

// Two frames of phase A and one of phase B, rebuilt: the trail and blur_frame are cleared at
// entry only, pic_sakom smears from phase B on.
TEST_F(LateScenes, CreditsUnderTheThirdObject) {
  const Frame ostava = copy_of(stage.pic_ostava);
  Frame sakom = copy_of(stage.pic_sakom);
  stage.scene_state.spin_angle = 357;
  std::vector<Frame> targets;
  std::vector<int32_t> spins;
  after_each_frame([&](int) {
    targets.push_back(copy_of(scene3d.objects[2].render_target));
    spins.push_back(stage.scene_state.spin_angle);
  });
  then(11, 0, 2);   // entry, frame 1
  then(11, 32);     // frame 2 ends phase A
  then(12, 32);     // phase B frame 1 ends the scene
  start_capture();
  scene_12();
  const auto frames = captured_frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(spins, (std::vector<int32_t>{0, 3, 6}));
  Frame trail(FRAME_BYTES, 0), shown(FRAME_BYTES, 0);
  for (int k = 0; k < 3; ++k) {
    if (k == 2) blur_vertical(sakom.data());
    overlay_frame(trail.data(), sakom.data());
    overlay_frame(trail.data(), targets[k].data());
    blur_cross(trail.data());
    overlay_frame(shown.data(), trail.data());
    overlay_frame(shown.data(), ostava.data());
    overlay_frame(shown.data(), targets[k].data());
    add_strip(shown, k, 108);
    EXPECT_EQ(frames[k], shown) << "frame " << k + 1;
  }
  EXPECT_EQ(copy_of(stage.pic_sakom), sakom);
  EXPECT_EQ(copy_of(stage.scratch_frame), trail);
  const auto trace = captured_trace();
  EXPECT_EQ(trace_lines_of(trace, 'L'), std::vector<std::string>{crc_line('L', stage.palette_reversed, PALETTE_BYTES)});
  EXPECT_EQ(trace_lines_of(trace, 'S').size(), 4u);   // no read between the phases
}

// ---------------------------------------------------------------- scenes 13 to 15

// Two frames of each scene, rebuilt from the pieces; a pic_greets pixel of 1 shows as 0.
TEST_F(LateScenes, ThirdObjectFrames) {
  const struct {
    void (*scene)();
    int position;
    bool sanotaan_over, greets_smeared, trail_from_sanotaan;
  } cases[] = {
      {scene_13, 12, true, false, false},
      {scene_14, 13, false, false, true},
      {scene_15, 14, false, true, false},
  };
  const int spot = 320 * 3 + 4;
  for (const auto& c : cases) {
    setup_scene_fixture();
    stage.pic_greets[spot] = 1;
    stage.pic_ostava[spot] = 0;
    stage.pic_sanotaan[spot] = 0;
    Frame greets = copy_of(stage.pic_greets);
    const Frame sanotaan = copy_of(stage.pic_sanotaan), ostava = copy_of(stage.pic_ostava);
    Frame trail = c.trail_from_sanotaan ? sanotaan : copy_of(stage.scratch_frame);
    Frame shown = copy_of(stage.blur_frame);
    std::vector<Frame> targets;
    after_each_frame([&](int) { targets.push_back(copy_of(scene3d.objects[2].render_target)); });
    then(c.position, 0, 2);
    then(c.position + 1, 0);
    start_capture();
    c.scene();
    const auto frames = captured_frames();
    ASSERT_EQ(frames.size(), 2u) << c.position;
    for (int k = 0; k < 2; ++k) {
      overlay_frame(trail.data(), targets[k].data());
      if (c.greets_smeared) blur_horizontal(greets.data());
      blur_cross(trail.data());
      overlay_frame(shown.data(), trail.data());
      overlay_frame_half(shown.data(), greets.data());
      if (c.sanotaan_over) overlay_frame(shown.data(), sanotaan.data());
      overlay_frame(shown.data(), ostava.data());
      overlay_frame(shown.data(), targets[k].data());
      add_strip(shown, k, 108);
      EXPECT_EQ(frames[k], shown) << "scene " << c.position + 1 << " frame " << k + 1;
    }
    if (!c.greets_smeared && targets[0][spot] == 0) {
      EXPECT_EQ(frames[0][spot], 0) << c.position;
    }
    EXPECT_EQ(copy_of(stage.pic_greets), greets) << c.position;
    EXPECT_EQ(stage.scene_state.spin_angle, 6) << c.position;
  }
}

// sync_flag_2 set after frame 2 and cleared after frame 4: scenes 14 and 15 show pic_varko for
// frames 3 and 4 while everything goes on underneath; scene 13 ignores the flag.
TEST_F(LateScenes, VarkoWhileSyncFlag2IsSet) {
  const struct {
    void (*scene)();
    int position;
    bool shows_varko;
  } cases[] = {{scene_13, 12, false}, {scene_14, 13, true}, {scene_15, 14, true}};
  for (const auto& c : cases) {
    setup_scene_fixture();
    std::vector<Frame> composed;
    std::vector<int32_t> strip_rows;
    after_each_frame([&](int frame) {
      composed.push_back(copy_of(stage.blur_frame));
      strip_rows.push_back(stage.scene_state.floor_strip_row);
      if (frame == 2) stage.sync_flag_2 = 1;
      if (frame == 4) stage.sync_flag_2 = 0;
    });
    then(c.position, 0, 6);
    then(c.position + 1, 0);
    start_capture();
    c.scene();
    const auto frames = captured_frames();
    ASSERT_EQ(frames.size(), 6u);
    const Frame varko = copy_of(stage.pic_varko);
    for (int k = 0; k < 6; ++k) {
      const bool varko_frame = c.shows_varko && (k == 2 || k == 3);
      EXPECT_EQ(frames[k], varko_frame ? varko : composed[k]) << "scene " << c.position + 1 << " frame " << k + 1;
    }
    EXPECT_NE(composed[2], composed[1]);
    EXPECT_NE(composed[3], composed[2]);
    EXPECT_EQ(strip_rows, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(stage.scene_state.spin_angle, 18);
  }
}

// ---------------------------------------------------------------- scenes 16 to 21

enum class Op { over, add };
struct Layer {
  Op op;
  uint8_t* const* picture;   // null: the object's render target
};
enum class Smear { none, sixth_after, one_step_after, one_step_before };

// Two frames of each closing scene, rebuilt: the render's angles and distance, the composition
// order, which picture is blurred when, the strip, and the clear after presenting (none in 21).
TEST_F(LateScenes, ClosingFrames) {
  uint8_t* const* const acid = &stage.pic_4acidr;
  uint8_t* const* const ostava2 = &stage.pic_ostava2;
  uint8_t* const* const sixth = &stage.pic_6th;
  uint8_t* const* const one_step = &stage.pic_one_step;
  const struct {
    int number;
    void (*scene)();
    std::vector<Status> script;
    int turn;   // 0: (0, 0, spin); 1: (tilt, 0, spin); 2: (tilt, spin, spin)
    bool raises_tilt;
    std::vector<Layer> layers;
    Smear smear;
    int32_t limit;
    bool cleared_at_entry, cleared_after;
  } cases[] = {
      {16, scene_16, {{15, 0}, {15, 0}, {16, 0}}, 0, false,
       {{Op::over, acid}, {Op::over, ostava2}, {Op::over, nullptr}, {Op::over, sixth}}, Smear::none, 135, true, true},
      {17, scene_17, {{16, 0}, {16, 0}, {17, 0}}, 0, false,
       {{Op::over, acid}, {Op::over, ostava2}, {Op::over, sixth}, {Op::over, nullptr}}, Smear::sixth_after, 135, false, true},
      {18, scene_18, {{17, 0}, {17, 0}, {18, 0}}, 1, true,
       {{Op::over, acid}, {Op::over, ostava2}, {Op::over, nullptr}, {Op::over, one_step}}, Smear::none, 135, false, true},
      {19, scene_19, {{18, 0}, {18, 0}, {19, 0}}, 1, false,
       {{Op::over, ostava2}, {Op::over, nullptr}, {Op::add, one_step}}, Smear::one_step_after, 135, false, true},
      {20, scene_20, {{19, 0}, {19, 0}, {20, 0}}, 2, true,
       {{Op::over, ostava2}, {Op::over, nullptr}, {Op::add, one_step}}, Smear::one_step_before, 162, false, true},
      {21, scene_21, {{20, 0}, {20, 0}, {20, 42}, {20, 62}}, 2, true,
       {{Op::over, ostava2}, {Op::over, nullptr}, {Op::add, one_step}}, Smear::one_step_before, 162, false, false},
  };
  for (const auto& c : cases) {
    const std::string name = "scene " + std::to_string(c.number);
    setup_scene_fixture();
    stage.scene_state.spin_angle = 351;   // 351 + 9 wraps to 0
    stage.scene_state.tilt_angle = 30;
    scene3d.objects[3].distance = 5000;
    stage.scene_state.floor_strip_row = 130;
    Frame shown = c.cleared_at_entry ? Frame(FRAME_BYTES, 0) : copy_of(stage.blur_frame);
    Frame sixth_copy = copy_of(stage.pic_6th), one_step_copy = copy_of(stage.pic_one_step);
    const Frame acid_copy = copy_of(stage.pic_4acidr), ostava2_copy = copy_of(stage.pic_ostava2);
    auto picture = [&](uint8_t* const* p) -> const Frame& {
      return p == acid ? acid_copy : p == ostava2 ? ostava2_copy : p == sixth ? sixth_copy : one_step_copy;
    };

    // The state before each frame, and the frame's render target beside a render made here
    // with the angles and distance that state gives.
    struct Before {
      int32_t spin, tilt, distance;
    };
    std::vector<Before> before = {
        {stage.scene_state.spin_angle, c.number == 18 ? 0 : stage.scene_state.tilt_angle, scene3d.objects[3].distance}};
    std::vector<Frame> targets, references, after_present;
    after_each_frame([&](int) {
      const Before& b = before.back();
      targets.push_back(copy_of(scene3d.objects[3].render_target));
      after_present.push_back(copy_of(stage.blur_frame));
      const int32_t now = scene3d.objects[3].distance;
      scene3d.objects[3].distance = b.distance;
      clear_frame(scene3d.objects[3].render_target);
      render_object(scene3d.objects[3], c.turn == 0 ? 0 : b.tilt, c.turn == 2 ? b.spin : 0, b.spin, 160, 100);
      references.push_back(copy_of(scene3d.objects[3].render_target));
      scene3d.objects[3].distance = now;
      before.push_back({stage.scene_state.spin_angle, stage.scene_state.tilt_angle, scene3d.objects[3].distance});
    });
    fake_player::script(c.script);
    start_capture();
    c.scene();
    const auto frames = captured_frames();
    ASSERT_EQ(frames.size(), 2u) << name;
    ASSERT_EQ(targets.size(), 2u) << name;
    const int32_t tilt0 = c.number == 18 ? 0 : 30;
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(targets[k], references[k]) << name << " frame " << k + 1;
      EXPECT_EQ(before[k].distance, 5000 - 100 * k) << name;
      EXPECT_EQ(before[k].spin, k == 0 ? 351 : 0) << name;
      EXPECT_EQ(before[k].tilt, tilt0 + (c.raises_tilt ? 3 * k : 0)) << name;
      if (c.smear == Smear::one_step_before) blur_vertical(one_step_copy.data());
      for (const Layer& layer : c.layers) {
        const uint8_t* src = layer.picture ? picture(layer.picture).data() : targets[k].data();
        if (layer.op == Op::over)
          overlay_frame(shown.data(), src);
        else
          add_frame_saturated(shown.data(), src);
      }
      if (c.smear == Smear::sixth_after) blur_cross(sixth_copy.data());
      if (c.smear == Smear::one_step_after) blur_vertical(one_step_copy.data());
      add_strip(shown, 130 + k, c.limit);
      EXPECT_EQ(frames[k], shown) << name << " frame " << k + 1;
      EXPECT_EQ(after_present[k], c.cleared_after ? Frame(FRAME_BYTES, 0) : shown) << name;
      if (c.cleared_after) shown.assign(FRAME_BYTES, 0);
    }
    EXPECT_EQ(copy_of(stage.pic_6th), sixth_copy) << name;
    EXPECT_EQ(copy_of(stage.pic_one_step), one_step_copy) << name;
  }
}

// The tilt rises by 3 a frame in scenes 18, 20 and 21 and holds at 90; scene 19 keeps it.
TEST_F(LateScenes, TiltRisesToNinety) {
  const struct {
    int frames_18, frames_19, frames_20;
  } cases[] = {{35, 3, 0}, {12, 4, 5}};
  for (const auto& c : cases) {
    setup_scene_fixture();
    stage.scene_state.tilt_angle = 77;   // scene 18 starts it from 0
    std::vector<int32_t> tilts;
    const struct {
      void (*scene)();
      int position, frames;
    } runs[] = {{scene_18, 17, c.frames_18}, {scene_19, 18, c.frames_19}, {scene_20, 19, c.frames_20}};
    for (const auto& r : runs) {
      fake_player::reset();
      fake_player::set_repeat_last(false);
      after_each_frame([&](int) { tilts.push_back(stage.scene_state.tilt_angle); });
      then(r.position, 0, r.frames);
      then(r.position + 1, 0);
      r.scene();
      EXPECT_EQ(fake_player::status_calls(), r.frames + 1);
    }
    std::vector<int32_t> want;
    for (int n = 1; n <= c.frames_18; ++n) want.push_back(std::min(3 * n, 90));
    for (int n = 0; n < c.frames_19; ++n) want.push_back(want.back());
    for (int n = 1; n <= c.frames_20; ++n) want.push_back(std::min(want.back() + 3, 90));
    EXPECT_EQ(tilts, want);
  }
}

// The fourth object comes in from 10000 by 100 a frame, across scenes and including the frames
// of scene 16 run from the title's key "1", and is never rendered closer than 3000.
TEST_F(LateScenes, FourthObjectApproachesTo3000) {
  std::vector<int32_t> depths;   // at every status read: the depth the next render uses
  auto record = [&] {
    fake_player::reset();
    fake_player::set_repeat_last(false);
    fake_player::on_status([&](int) { depths.push_back(scene3d.objects[3].distance); });
  };
  // The title: "1" seen after frame 2; scene 16 runs 30 frames inside it.
  then(0, 0, 3);
  then(15, 0, 30);   // scene 16's entry and frames 1..29
  then(16, 32);      // frame 30 ends scene 16, and the title's phase 1 with it
  then(16, 62);
  then(17, 0);
  fake_player::on_status([&](int call) {
    if (call == 3) stage.quit_request = QUIT_JUMP;
    depths.push_back(scene3d.objects[3].distance);
  });
  scene_01();
  EXPECT_EQ(scene3d.objects[3].distance, 7000);
  record();
  then(16, 0);   // the sequence's own scene 16 is over at once
  scene_16();
  record();
  then(16, 0, 50);
  then(17, 0);
  scene_17();
  EXPECT_EQ(scene3d.objects[3].distance, 3000);
  ASSERT_FALSE(depths.empty());
  EXPECT_EQ(depths.front(), 10000);
  int drops = 0;
  for (size_t k = 1; k < depths.size(); ++k) {
    ASSERT_GE(depths[k], 3000) << k;
    const int32_t step = depths[k - 1] - depths[k];
    ASSERT_TRUE(step == 0 || step == 100) << k;
    if (step == 100) ++drops;
  }
  EXPECT_EQ(drops, 70);
}

// Scene 21 entered at row 42 or later: no frame, palette_main, pic_varko straight to the
// display, then the busy wait for row 62 (none at 62 or later).
TEST_F(LateScenes, FinalPictureHeldUntilRow62) {
  const struct {
    std::vector<Status> script;
    std::vector<std::string> reads;
  } cases[] = {
      {{{20, 42}, {20, 50}, {20, 61}, {20, 62}}, {"S 20 50", "S 20 61", "S 20 62"}},
      {{{20, 62}}, {}},
  };
  for (const auto& c : cases) {
    setup_scene_fixture();
    fake_player::script(c.script);
    start_capture();
    scene_21();
    std::vector<std::string> want = {"S " + std::to_string(c.script[0].position) + " " + std::to_string(c.script[0].row),
                                     crc_line('L', stage.palette_main, PALETTE_BYTES),
                                     crc_line('V', stage.pic_varko, FRAME_BYTES)};
    want.insert(want.end(), c.reads.begin(), c.reads.end());
    EXPECT_EQ(captured_trace(), want);
    EXPECT_EQ(std::memcmp(vga.screen, stage.pic_varko, FRAME_BYTES), 0);
    EXPECT_EQ(std::memcmp(vga.colour_table, stage.palette_main, PALETTE_BYTES), 0);
  }
}

// Esc seen during the final wait ends the program in that pass; at the end of a closing frame,
// after that frame is presented.
TEST_F(LateScenes, EscInTheClosingScenes) {
  const struct {
    void (*scene)();
    Status status;
    int quit_at_call;
    size_t frames;
    int calls;
  } cases[] = {
      {scene_21, {20, 45}, 3, 0, 3},
      {scene_17, {16, 0}, 1, 1, 2},
      {scene_13, {12, 0}, 3, 2, 3},
  };
  for (const auto& c : cases) {
    setup_scene_fixture();
    then(c.status.position, c.status.row, c.calls);
    fake_player::on_status([&](int call) {
      if (call == c.quit_at_call) stage.quit_request = QUIT_ESCAPE;
    });
    start_capture();
    EXPECT_EQ(exit_status_of(c.scene), 255);
    EXPECT_EQ(fake_player::status_calls(), c.calls);
    const auto trace = captured_trace();
    EXPECT_EQ(trace_lines_of(trace, 'P').size(), c.frames);
    EXPECT_EQ(trace.back(), "E 255");
  }
}

// A scene entered when the music has passed its end shows nothing; its entry steps still happen.
TEST_F(LateScenes, ScenesOverAtEntryStillRunTheirEntrySteps) {
  const struct {
    const char* name;
    void (*scene)();
    Status status;
    const uint8_t* const* palette;
  } cases[] = {
      {"scene_10", scene_10, {10, 32}, &stage.palette_main},  {"scene_11", scene_11, {11, 48}, nullptr},
      {"scene_12", scene_12, {12, 32}, &stage.palette_reversed}, {"scene_13", scene_13, {13, 0}, &stage.palette_main},
      {"scene_14", scene_14, {14, 0}, nullptr},         {"scene_15", scene_15, {15, 0}, nullptr},
      {"scene_16", scene_16, {16, 0}, nullptr},         {"scene_17", scene_17, {17, 0}, nullptr},
      {"scene_18", scene_18, {18, 0}, nullptr},         {"scene_19", scene_19, {19, 0}, nullptr},
      {"scene_20", scene_20, {20, 0}, nullptr},
  };
  const Frame zero(FRAME_BYTES, 0);
  for (const auto& c : cases) {
    setup_scene_fixture();
    stage.scene_state.tilt_angle = 50;
    Frame entry(FRAME_BYTES);
    fill_pattern(entry.data(), FRAME_BYTES, 52);
    copy_picture_to_screen(entry.data());
    then(c.status.position, c.status.row, 4);   // scene 11 reads between its phases too
    start_capture();
    c.scene();
    const auto trace = captured_trace();
    EXPECT_TRUE(trace_lines_of(trace, 'P').empty()) << c.name;
    EXPECT_EQ(trace_lines_of(trace, 'L'),
              c.palette ? std::vector<std::string>{crc_line('L', *c.palette, PALETTE_BYTES)} : std::vector<std::string>{})
        << c.name;
    const std::string name = c.name;
    if (name == "scene_10") {
      EXPECT_EQ(copy_of(stage.blur_frame), copy_of(stage.pic_neljas));
      EXPECT_EQ(copy_of(stage.pic_zoom_1), entry);
    }
    if (name == "scene_12") {
      EXPECT_EQ(copy_of(stage.blur_frame), zero);
      EXPECT_EQ(copy_of(stage.scratch_frame), zero);
    }
    if (name == "scene_14") {
      EXPECT_EQ(copy_of(stage.scratch_frame), copy_of(stage.pic_sanotaan));
    }
    if (name == "scene_16") {
      EXPECT_EQ(copy_of(stage.blur_frame), zero);
    }
    EXPECT_EQ(stage.scene_state.tilt_angle, name == "scene_18" ? 0 : 50) << c.name;
  }
}

}  // namespace
