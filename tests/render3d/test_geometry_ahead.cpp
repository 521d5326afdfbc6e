// The next frame's geometry worked out ahead: whether the work ahead is taken or not (a turn
// that wraps, a distance that stops, a jump, a frame only placed, another object in between),
// every frame leaves the object exactly as working it out in place does, whether the helper
// finished its work or the flow took it back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "render3d/geometry_ahead.h"
#include "render3d/render.h"
#include "render_fixture.h"

namespace {

// The same random mesh into any object: some vertices far out, so that some fall behind the
// viewer at the nearer distances and keep their last screen places.
void random_mesh(Object3D& o) {
  std::mt19937 rng(5);
  o.vertex_count = 400;
  o.face_count = 700;
  for (int i = 0; i < o.vertex_count; ++i) {
    Vertex3D& v = o.vertices[i];
    const int spread = i % 9 == 0 ? 1500 : 120;
    v.model_x = (int32_t(rng() % uint32_t(2 * spread)) - spread) * 65536;
    v.model_y = (int32_t(rng() % uint32_t(2 * spread)) - spread) * 65536;
    v.model_z = (int32_t(rng() % 80) - 40) * 65536;
    v.normal_x = float(int(rng() % 200) - 100) / 100.f;
    v.normal_y = float(int(rng() % 200) - 100) / 100.f;
    v.normal_z = 0.5f;
  }
  for (int f = 0; f < o.face_count; ++f)
    for (int k = 0; k < 3; ++k) o.faces[f].vertex_index[k] = int32_t(rng() % uint32_t(o.vertex_count));
}

// One frame's inputs, and whether the frame is drawn or only placed.
struct Frame {
  int32_t angle, tilt, centre_y, distance;
  bool drawn;
};

void run_frame(Object3D& o, const Frame& f) {
  o.distance.store(f.distance);
  std::memset(o.render_target, 0, 64000);
  place_object(o, f.tilt, f.angle, f.angle, 160, f.centre_y);
  if (f.drawn) draw_placed_object(o);
}

void expect_same(const Object3D& want, const Object3D& got, size_t frame) {
  SCOPED_TRACE("frame " + std::to_string(frame));
  EXPECT_EQ(0, std::memcmp(want.vertices, current_vertices(got), sizeof(Vertex3D) * size_t(want.vertex_count)));
  EXPECT_EQ(0, std::memcmp(want.render_target, got.render_target, 64000));
  ASSERT_EQ(want.draw_count, got.draw_count);
  EXPECT_EQ(0, std::memcmp(want.draw_list, got.draw_list, sizeof(int32_t) * size_t(want.draw_count)));
  EXPECT_EQ(0, std::memcmp(want.depth_key, got.depth_key, sizeof want.depth_key));
  const Face3D* got_faces = current_faces(got);
  for (int f = 0; f < want.face_count; ++f) ASSERT_EQ(0, std::memcmp(want.faces[f].tex_uv, got_faces[f].tex_uv, 6));
  for (auto table : {&Object3D::edge_first_x, &Object3D::edge_second_x, &Object3D::edge_first_u,
                     &Object3D::edge_first_v, &Object3D::edge_second_u, &Object3D::edge_second_v})
    EXPECT_EQ(0, std::memcmp(want.*table, got.*table, sizeof want.edge_first_x));
}

TEST(GeometryAhead, EveryFrameLeavesTheObjectAsWorkingItOutInPlace) {
  std::vector<Frame> frames;
  for (int i = 0; i < 60; ++i) {   // a turn of 9 a frame that wraps to 0, approaching to 700
    const int32_t angle = (9 * i) % 360 == 0 && i > 0 ? 0 : 9 * i > 359 ? 9 * i - 360 : 9 * i;
    frames.push_back({angle, std::min(3 * i, 90), 100, std::max(1700 - 100 * i, 700), i % 13 != 7});
  }
  frames.push_back({5, 90, 140, 650, true});   // a jump: nothing ahead fits
  for (int i = 1; i < 8; ++i) frames.push_back({5 + 3 * i, 90, 140 - 2 * i, 650, true});

  build_trig_tables();
  TestObject reference;
  random_mesh(*reference);
  Object3D& ahead = scene3d.objects[3];
  Object3D& other = scene3d.objects[2];
  for (Object3D* o : {&ahead, &other}) {  // as fresh as the reference, however often the test runs
    std::destroy_at(o);
    std::construct_at(o);
  }
  std::vector<uint8_t> target(64000), texture(65536), other_target(64000);
  std::mt19937 rng(9);
  for (uint8_t& t : texture) t = uint8_t(rng());
  reference.texture.assign(texture.begin(), texture.end());
  random_mesh(ahead);
  random_mesh(other);
  for (Object3D* o : {&ahead, &other, &*reference}) {
    o->env_mapping = 1;
    o->draw_enabled = 1;
  }
  ahead.render_target = target.data();
  ahead.texture = other.texture = texture.data();
  other.render_target = other_target.data();

  geometry_ahead_start(4);  // the helper, both band helpers and the sort helper
  const int64_t taken_before = placements_taken_ahead();
  for (size_t i = 0; i < frames.size(); ++i) {
    run_frame(*reference, frames[i]);
    run_frame(ahead, frames[i]);
    if (i == 30) run_frame(other, {0, 0, 100, 900, true});   // another object between two frames
    // Mostly the helper is done by the next frame; now and then the flow takes its work back.
    if (i % 5 != 4) wait_for_work_ahead();
    expect_same(*reference, ahead, i);
  }
  EXPECT_GT(placements_taken_ahead() - taken_before, int64_t(frames.size()) / 2) << "the work ahead was hardly ever taken";
  geometry_ahead_start(0);
  forget_geometry_ahead();
  for (Object3D* o : {&ahead, &other}) o->render_target = o->texture = nullptr;
}

}  // namespace
