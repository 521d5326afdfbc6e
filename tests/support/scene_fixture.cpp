/*
 * Builds a synthetic stage for scene tests and reads back what a scene writes while it runs.
 * setup_scene_fixture ends old captures, resets the run and the scripted player, then allocates
 * and fills pictures, palettes, four cubes and lookup tables. A test then calls start_capture,
 * runs a scene and reads the results with captured_trace and captured_frames. Each of these closes
 * its own file before reading, which ends that part of the capture. teardown_scene_fixture
 * releases the memory and deletes both files.
 */
#include "support/scene_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "render3d/object_mesh.h"
#include "demo/demo.h"
#include "demo/music.h"
#include "machine/keyboard.h"
#include "machine/trace.h"
#include "machine/vclock.h"
#include "machine/vga.h"
#include "effects/zoom.h"
#include "player/player.h"
#include "render3d/object3d.h"
#include "scenes/stage.h"
#include "scenes/toolkit.h"
#include "support/exit_catch.h"
#include "support/fake_player.h"

namespace {

void sync_handler(int command, int, int) { sync_callback(command); }

// A path prefix rather than a directory: both capture files add their suffix to it. The process id
// keeps test programs running at the same time from overwriting each other.
std::string capture_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp ? tmp : "/tmp") + "/retrace_scene_test_" + std::to_string(getpid());
}
std::string trace_path() { return capture_dir() + ".trace"; }
std::string dump_path() { return capture_dir() + ".dump"; }

// A cube of side 2a around the origin, 8 vertices and 12 faces, texture coordinates spread
// over the texture.
void make_cube(Object3D& object, int a) {
  static const int corner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                   {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  static const int face[12][3] = {{0, 1, 2}, {0, 2, 3}, {5, 4, 7}, {5, 7, 6}, {4, 0, 3}, {4, 3, 7},
                                  {1, 5, 6}, {1, 6, 2}, {4, 5, 1}, {4, 1, 0}, {3, 2, 6}, {3, 6, 7}};
  std::memset(static_cast<void*>(object.vertices), 0, sizeof object.vertices);
  std::memset(static_cast<void*>(object.faces), 0, sizeof object.faces);
  object.vertex_count = 8;
  object.face_count = 12;
  for (int i = 0; i < 8; ++i) {
    Vertex3D& v = object.vertices[i];
    v.model_x = corner[i][0] * a;
    v.model_y = corner[i][1] * a;
    v.model_z = corner[i][2] * a;
    // View positions differ per vertex because the texture coordinates below derive from them:
    // vertex 4 has view_x 140, and 2 * 140 - 2 = 278 is stored as 22 in a byte.
    v.view_x = 20 + 30 * i;
    v.view_y = 200 - 25 * i;
  }
  for (int j = 0; j < 12; ++j) {
    Face3D& f = object.faces[j];
    for (int k = 0; k < 3; ++k) {
      const Vertex3D& v = object.vertices[face[j][k]];
      f.vertex_index[k] = face[j][k];
      f.tex_uv[2 * k] = static_cast<uint8_t>(2 * (v.view_x & 0xff) - 2);
      f.tex_uv[2 * k + 1] = static_cast<uint8_t>(2 * (v.view_y & 0xff) - 2);
    }
  }
  // Normals are taken from the unscaled coordinates, at most 70 here; only afterwards are the
  // coordinates multiplied by 65536.
  compute_normals(object);
  for (int i = 0; i < 8; ++i) {
    Vertex3D& v = object.vertices[i];
    v.model_x *= 65536;
    v.model_y *= 65536;
    v.model_z *= 65536;
  }
}

}  // namespace

void fill_pattern(uint8_t* buffer, int bytes, int seed) {
  for (int i = 0; i < bytes; ++i) {
    const int x = i % 320, y = i / 320;
    // Bands are 16 pixels wide and recur every 80: with seed 1 on row 0, x 0..8 is zero, then x
    // 73..88.
    const bool band = ((x + 3 * y + seed * 7) / 16) % 5 == 0;
    // The remainder plus 1 stays in 1..254, so 0 comes only from the bands and 255 remains free
    // for the window and transparent values set later.
    buffer[i] = band ? 0 : static_cast<uint8_t>(1 + (x * (seed + 1) + y * (2 * seed + 3) + seed * 31) % 254);
  }
}

void setup_scene_fixture() {
  catch_program_exit();
  trace_close();
  // captured_trace closes only the trace, so a test that sets up again for each scene can arrive
  // here with the frame dump still open.
  dump_frames_close();
  fake_player::reset();
  begin_run();
  // Registered after fake_player::reset, which clears the handler.
  player_set_sync_handler(sync_handler);
  abort_hook = [] { shutdown_demo(Shutdown::aborted); };
  while (key_pressed()) read_key();
  vclock_reset();

  allocate_buffers();
  int seed = 1;
  for (const StageBuffer& b : stage_buffers)
    if (b.bytes != PALETTE_BYTES) fill_pattern(*b.pointer, b.bytes, seed++);
  // The floor strip: transparent (255) in a band of rows; pic_tausta: the strip's window (255)
  // in the right-hand columns of some rows.
  for (int i = 0; i < STRIP_BYTES; ++i)
    if ((i / 30) % 40 < 6) stage.pic_kerrokst[i] = 255;
  for (int y = 0; y < 200; ++y)
    for (int x = 290; x < 320; ++x)
      if (y >= 10 && x >= 295) stage.pic_tausta[320 * y + x] = 255;
  // The remainder keeps components in 0..63: entry 40 becomes 40, 16, 56.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) stage.palette_main[3 * i + c] = static_cast<uint8_t>((i * (c + 1)) % 64);
  for (int i = 0; i < 256; ++i) std::memcpy(stage.palette_reversed + 3 * i, stage.palette_main + 3 * (255 - i), 3);

  allocate_object_buffers();
  build_trig_tables();
  const int sizes[4] = {40, 60, 50, 70};
  const int distances[4] = {600, 800, 400, 10000};
  for (int n = 0; n < 4; ++n) {
    Object3D& o = scene3d.objects[n];
    for (int i = 0; i < 65536; ++i) o.texture[i] = static_cast<uint8_t>(1 + ((i >> 8) + (i & 255) + 40 * n) % 250);
    make_cube(o, sizes[n]);
    o.distance = distances[n];
    o.env_mapping = 1;
    o.draw_enabled = 1;
  }
  init_zoom_tables();
}

void teardown_scene_fixture() {
  trace_close();
  dump_frames_close();
  fake_player::reset();
  free_objects();
  free_buffers();
  std::remove(trace_path().c_str());
  std::remove(dump_path().c_str());
}

void start_capture() {
  trace_open(trace_path().c_str());
  dump_frames_open(dump_path().c_str());
}

std::vector<std::string> captured_trace() {
  trace_close();
  std::vector<std::string> lines;
  std::ifstream in(trace_path());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::vector<uint8_t>> captured_frames() {
  dump_frames_close();
  std::ifstream in(dump_path(), std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<uint8_t>> frames;
  const size_t record = FRAME_BYTES + PALETTE_BYTES;
  // Stops at the last whole record, so a cut-off tail is dropped.
  for (size_t at = 0; at + record <= bytes.size(); at += record)
    frames.emplace_back(bytes.begin() + at, bytes.begin() + at + FRAME_BYTES);
  return frames;
}

std::vector<std::string> trace_lines_of(const std::vector<std::string>& trace, char kind) {
  std::vector<std::string> out;
  // The letter must stand alone or be followed by a space, so a bare B line is kept for kind 'B'.
  for (const std::string& line : trace)
    if (!line.empty() && line[0] == kind && (line.size() == 1 || line[1] == ' ')) out.push_back(line);
  return out;
}
