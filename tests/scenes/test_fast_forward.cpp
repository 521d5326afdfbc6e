// A fast-forward leaves frames unmade where nothing reads them: it must still land on exactly
// the display and the state a run without it has there. Each scene that may leave frames unmade
// (and scene 21, which never does) runs once in the open, then again fast-forwarded to every
// status read of the scene, to a retrace and past the scene's end; the displays standing before
// each present from the landing on and everything the scene leaves behind must be the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "machine/running_scene.h"
#include "machine/vga.h"
#include "machine/viewer.h"
#include "render3d/object3d.h"
#include "scenes/play_range.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "support/fake_player.h"
#include "support/scene_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fake_player::Status;

// What a run of one scene shows and leaves behind.
struct SceneRun {
  std::vector<Bytes> displays;       // display memory as each present begins
  std::vector<bool> in_the_open;     // no fast-forward when that present began
  std::vector<int64_t> retraces;     // the retrace each present was made at
  Bytes screen;                      // display memory at the scene's end
  std::vector<Bytes> buffers;        // the 31 stage buffers
  std::vector<Bytes> objects;        // each object's vertices and render target
  Bytes scene_state;
  int32_t distance[4];
};

SceneRun* recording = nullptr;

void probe(bool entering) {
  if (entering) {
    recording->displays.emplace_back(vga.screen, vga.screen + FRAME_BYTES);
    recording->in_the_open.push_back(!fast_forward_active());
  } else {
    recording->retraces.push_back(retrace_number());
  }
}

Bytes bytes_of(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

struct Case {
  const char* name;
  void (*scene)();
  std::vector<Status> script;   // the entry read, then one read after each frame
  bool floor;                   // the first object on screen (scenes 2-5)
};

// How a run is fast-forwarded: not at all, to a status read (the script's entry), or to a retrace.
struct Landing {
  enum Kind { none, status, retrace };
  Kind kind = none;
  Status at{};
  int64_t retrace_number = 0;
};

SceneRun run_scene(const Case& c, const Landing& landing) {
  setup_scene_fixture();
  fake_player::script(c.script);
  if (c.floor) stage.scene_state.object_centre_y = 160;
  scene3d.objects[3].distance = 5000;
  stage.scene_state.floor_strip_row = 120;
  play_start = PlayPoint{};
  if (landing.kind == Landing::status) {
    play_start.set = true;
    play_start.position = landing.at.position;
    play_start.row = landing.at.row;
    fast_forward_begin();
  }
  if (landing.kind == Landing::retrace) {
    fast_forward_retrace(landing.retrace_number);
    fast_forward_begin();
  }
  SceneRun run;
  recording = &run;
  present_probe = probe;
  c.scene();
  present_probe = nullptr;
  fast_forward_cancel();
  play_start = PlayPoint{};
  run.screen = bytes_of(vga.screen, FRAME_BYTES);
  for (const StageBuffer& b : stage_buffers) run.buffers.push_back(bytes_of(*b.pointer, size_t(b.bytes)));
  for (int n = 0; n < 4; ++n) {
    const Object3D& o = scene3d.objects[n];
    Bytes all = bytes_of(o.vertices, sizeof(Vertex3D) * size_t(o.vertex_count));
    const Bytes target = bytes_of(o.render_target, FRAME_BYTES);
    all.insert(all.end(), target.begin(), target.end());
    run.objects.push_back(all);
    run.distance[n] = o.distance.load();
  }
  run.scene_state = bytes_of(&stage.scene_state, sizeof stage.scene_state);
  teardown_scene_fixture();
  return run;
}

void expect_same_landing(const SceneRun& open, const SceneRun& landed) {
  ASSERT_EQ(open.displays.size(), landed.displays.size());
  for (size_t i = 0; i < open.displays.size(); ++i)
    if (landed.in_the_open[i]) {
      EXPECT_TRUE(open.displays[i] == landed.displays[i]) << "display before present " << i + 1;
    }
  EXPECT_TRUE(open.screen == landed.screen) << "display at the scene's end";
  for (size_t b = 0; b < open.buffers.size(); ++b)
    EXPECT_TRUE(open.buffers[b] == landed.buffers[b]) << "stage buffer " << b << " (" << (stage_buffers[b].entry ? stage_buffers[b].entry : "work") << ")";
  for (int n = 0; n < 4; ++n) {
    EXPECT_TRUE(open.objects[n] == landed.objects[n]) << "object " << n;
    EXPECT_EQ(open.distance[n], landed.distance[n]) << "object " << n;
  }
  EXPECT_TRUE(open.scene_state == landed.scene_state);
}

// n reads of position p at rows 1..n after an entry read at row 0, then the read that ends the scene.
std::vector<Status> reads(int p, int n) {
  std::vector<Status> s;
  for (int r = 0; r <= n; ++r) s.push_back({p - 1, r});
  s.push_back({p, 0});
  return s;
}

class FastForward : public ::testing::Test {
 protected:
  void TearDown() override {
    present_probe = nullptr;
    fast_forward_cancel();
    play_start = PlayPoint{};
  }
};

TEST_F(FastForward, LandsOnTheDisplayAndStateOfARunInTheOpen) {
  const Case cases[] = {
      {"scene 2", scene_02, reads(2, 5), true},
      // The floor frames end at row 62, then the fade's reads: a landing there finds the last
      // frame made.
      {"scene 3", scene_03, {{2, 57}, {2, 58}, {2, 59}, {2, 60}, {2, 61}, {2, 62}, {2, 63}, {3, 0}}, true},
      {"scene 4", scene_04, reads(4, 5), true},
      {"scene 5", scene_05, reads(5, 4), true},
      {"scene 16", scene_16, reads(16, 5), false},
      {"scene 17", scene_17, reads(17, 5), false},   // pic_6th blurred after the composition
      {"scene 18", scene_18, reads(18, 4), false},
      {"scene 19", scene_19, reads(19, 5), false},   // pic_one_step blurred after it
      {"scene 20", scene_20, reads(20, 5), false},   // pic_one_step blurred before it
      {"scene 21", scene_21, {{20, 0}, {20, 20}, {20, 41}, {20, 42}, {20, 62}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SceneRun open = run_scene(c, {});
    ASSERT_GE(open.retraces.size(), 3u);
    for (const Status& at : c.script) {
      SCOPED_TRACE("landing at status " + std::to_string(at.position) + " " + std::to_string(at.row));
      expect_same_landing(open, run_scene(c, {Landing::status, at}));
    }
    // Past the scene's end: its last frame is made before the scene ends.
    expect_same_landing(open, run_scene(c, {Landing::status, {c.script.back().position + 1, 0}}));
    for (const size_t frame : {size_t(0), size_t(2), open.retraces.size() - 1}) {
      SCOPED_TRACE("landing at the retrace of present " + std::to_string(frame + 1));
      expect_same_landing(open, run_scene(c, {Landing::retrace, {}, open.retraces[frame]}));
    }
  }
}

}  // namespace
