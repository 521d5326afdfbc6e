// A run begins from one state however it begins: the program's start, a jump in the window and
// a scene test's set-up all go through begin_run (the first two then through load_run), and every
// record of the run's state is then what a freshly started program holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "demo/demo.h"
#include "demo/music.h"
#include "machine/running_scene.h"
#include "machine/vga.h"
#include "player/player.h"
#include "render3d/object3d.h"
#include "scenes/scenes.h"
#include "scenes/stage.h"
#include "support/exit_catch.h"
#include "support/fake_player.h"

namespace {

namespace fs = std::filesystem;

uint64_t fnv(uint64_t h, const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211u;
  return h;
}
constexpr uint64_t FNV_START = 14695981039346656037u;

// A record's bytes, every member as it is, except that each buffer pointer (at the given offset,
// naming size bytes) counts by the buffer's content: allocations differ between runs, contents
// must not.
struct PointerMember {
  size_t offset;
  size_t size;
};
uint64_t record_digest(const void* record, size_t bytes, const std::vector<PointerMember>& pointers) {
  std::vector<unsigned char> copy(bytes);
  std::memcpy(copy.data(), record, bytes);
  uint64_t h = FNV_START;
  for (const PointerMember& m : pointers) {
    uint8_t* buffer = nullptr;
    std::memcpy(&buffer, copy.data() + m.offset, sizeof buffer);
    std::fill_n(copy.data() + m.offset, sizeof buffer, 0);
    h = buffer ? fnv(h, buffer, m.size) : fnv(h, "null", 4);
  }
  return fnv(h, copy.data(), copy.size());
}

size_t offset_in(const void* record, const void* member) {
  return size_t(static_cast<const char*>(member) - static_cast<const char*>(record));
}

struct RunStateDigest {
  uint64_t stage_record, objects_record, vga_record, demo_record;
  int scene;
  bool operator==(const RunStateDigest&) const = default;
};

void PrintTo(const RunStateDigest& d, std::ostream* out) {
  *out << std::hex << "stage " << d.stage_record << ", scene3d " << d.objects_record << ", vga " << d.vga_record
       << ", demo " << d.demo_record << std::dec << ", scene " << d.scene;
}

RunStateDigest digest_of_run_state() {
  std::vector<PointerMember> stage_pointers;
  for (const StageBuffer& b : stage_buffers) stage_pointers.push_back({offset_in(&stage, b.pointer), size_t(b.bytes)});
  std::vector<PointerMember> object_pointers;
  for (const Object3D& o : scene3d.objects) {
    object_pointers.push_back({offset_in(&scene3d, &o.render_target), FRAME_BYTES});
    object_pointers.push_back({offset_in(&scene3d, &o.texture), TEXTURE_BYTES});
    object_pointers.push_back({offset_in(&scene3d, &o.texture_palette), PALETTE_BYTES});
  }
  return {record_digest(&stage, sizeof stage, stage_pointers),
          record_digest(&scene3d, sizeof scene3d, object_pointers), record_digest(&vga, sizeof vga, {}),
          record_digest(&demo_state, sizeof demo_state, {}), current_scene.load()};
}

// The records as the program holds them before anything runs (their static initialisation).
const RunStateDigest at_program_start = digest_of_run_state();

void sync_handler(int command, int, int) { sync_callback(command); }

// Plays scenes 2 and 6 for a while over the loaded records, with every sync command that writes
// the run's state and the key "1": buffers drawn into, objects turned, the scene state, the
// music status, the sync words, the random state, the screen, the colour table and the
// retrace number all moved away from their start values.
void play_a_while() {
  fake_player::reset();
  player_set_sync_handler(sync_handler);
  fake_player::set_repeat_last(false);
  std::vector<fake_player::Status> script;
  for (int row = 0; row < 40; ++row) script.push_back({1, row});
  for (int row = 0; row < 40; ++row) script.push_back({5, row});
  fake_player::script(script);
  for (int command : {1, 2, 3, 3, 4, 6}) fake_player::raise_at(5, command);
  fake_player::key_at(7, 49);
  current_scene.store(2);
  try {
    scene_02();
    current_scene.store(6);
    scene_06();
  } catch (const fake_player::ScriptExhausted&) {
  }
  fake_player::reset();
}

class RunState : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(data + "/vastel.dat")) GTEST_SKIP() << "no built-in content in " << data;
    catch_program_exit();
    previous = fs::current_path();
    fs::current_path(data);
  }
  void TearDown() override {
    if (!previous.empty()) fs::current_path(previous);
    free_objects();
    free_buffers();
    fake_player::reset();
  }
  const std::string data = std::string(RETRACE_BINARY_DIR) + "/data";
  fs::path previous;
};

TEST_F(RunState, AJumpBeginsFromTheStateOfAFreshlyStartedProgram) {
  read_archive_header();
  begin_run();   // as the program's start does
  EXPECT_EQ(digest_of_run_state(), at_program_start);
  load_run();
  const RunStateDigest fresh = digest_of_run_state();

  play_a_while();
  const RunStateDigest played = digest_of_run_state();
  EXPECT_NE(played.stage_record, fresh.stage_record);
  EXPECT_NE(played.objects_record, fresh.objects_record);
  EXPECT_NE(played.vga_record, fresh.vga_record);
  EXPECT_NE(played.demo_record, fresh.demo_record);
  EXPECT_NE(played.scene, fresh.scene);

  begin_run();   // as a jump does
  EXPECT_EQ(digest_of_run_state(), at_program_start);
  load_run();
  EXPECT_EQ(digest_of_run_state(), fresh);
}

}  // namespace
