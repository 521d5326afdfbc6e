// Rotation, environment coordinates and projection of single vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "render3d/render.h"
#include "render_fixture.h"

namespace {

// The trig tables are built before each test, since the expected normals further down are worked
// out from cos_table and sin_table, indexed by whole degrees. No test then depends on another
// having run first.
class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override { build_trig_tables(); }
};

// Position in whole model units and angles in degrees, followed by the view position expected
// after the y, z and x steps.
struct RotationCase {
  int32_t x, y, z, angle_x, angle_y, angle_z;
  int32_t vx, vy, vz;
};

TEST_F(TransformTest, RotatesWithTruncationAfterEveryStep) {
  // In the last row the y step turns 10 into 7.07, kept as 7 in both x and z. The z step then
  // gives 7 * 0.7071 = 4.95, kept as 4. Carrying fractions between steps would change such
  // results, so the expected values hold only with whole numbers stored after each step.
  const RotationCase cases[] = {
      {100, 0, 0, 0, 0, 90, 0, 100, 0},       // cos 90 is slightly negative: x truncates to 0
      {100, 0, 0, 0, 0, 0, 100, 0, 0},        // no rotation
      {-7, 13, -2000, 0, 0, 0, -7, 13, -2000},
      {100, 0, 0, 0, 90, 0, 0, 0, 100},       // about y: x turns towards z
      {0, 100, 0, 90, 0, 0, 0, 0, 100},       // about x: y turns towards z
      {0, 0, 100, 90, 0, 0, 0, -100, 0},
      {100, 0, 0, -30, -1, -90, 100, 0, 0},   // negative angles mean none
      {100, 0, 0, 0, 0, 450, 0, 100, 0},      // 450 is taken as 90
      {100, 0, 0, 360, 720, 0, 100, 0, 0},    // multiples of 360 are none
      {10, 0, 0, 0, 0, 45, 7, 7, 0},          // 7.07.. truncates to 7 both ways
      {-10, 0, 0, 0, 0, 45, -7, -7, 0},       // toward zero, not down
      // y step first: (10,0,0) -> (7,0,7); then z: (4,4,7) ... each from truncated inputs
      {10, 0, 0, 0, 45, 45, 4, 4, 7},
  };
  for (const RotationCase& c : cases) {
    TestObject t;
    t.add_vertex(c.x, c.y, c.z);
    transform_vertices(*t, c.angle_x, c.angle_y, c.angle_z);
    const Vertex3D& v = t->vertices[0];
    EXPECT_EQ(v.view_x, c.vx) << c.x << "," << c.y << "," << c.z << " @" << c.angle_x << ","
                              << c.angle_y << "," << c.angle_z;
    EXPECT_EQ(v.view_y, c.vy) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(v.view_z, c.vz) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(TransformTest, ModelCoordinatesTruncateTowardZero) {
  TestObject t;
  t.add_vertex(0, 0, 0);
  // Model coordinates are 16.16 fixed point, written directly here to get fractions. An arithmetic
  // shift right by 16 would round down and give -2 and -1 for the first two, so the conversion has
  // to behave like a signed division by 65536.
  t->vertices[0].model_x = -65537;      // -1.00002 -> -1
  t->vertices[0].model_y = -65535;      // -0.99998 -> 0
  t->vertices[0].model_z = 65536 * 3 + 65535;
  transform_vertices(*t, 0, 0, 0);
  EXPECT_EQ(t->vertices[0].view_x, -1);
  EXPECT_EQ(t->vertices[0].view_y, 0);
  EXPECT_EQ(t->vertices[0].view_z, 3);
}

TEST_F(TransformTest, NormalsRotateAsFloat32PerStep) {
  TestObject t;
  t.add_vertex(0, 0, 0, 0.6f, -0.8f, 0.25f);
  transform_vertices(*t, 0, 0, 0);
  EXPECT_EQ(t->vertices[0].view_normal_x, 0.6f);
  EXPECT_EQ(t->vertices[0].view_normal_y, -0.8f);
  EXPECT_EQ(t->vertices[0].view_normal_z, 0.25f);

  transform_vertices(*t, 20, 50, 70);
  // Each step: double arithmetic from the float32 values, rounded to float32 when stored.
  const float n[3] = {0.6f, -0.8f, 0.25f};
  float nx = n[0], ny = n[1], nz = n[2];
  // One plane rotation. Both inputs are copied to doubles first, because q must be worked out from
  // the old p and not from the value just stored in it.
  auto step = [](int a, float& p, float& q) {
    const double c = cos_table[a], s = sin_table[a], dp = p, dq = q;
    p = float(c * dp - s * dq);
    q = float(c * dq + s * dp);
  };
  // The call passes the angles as x 20, y 50, z 70, but they apply in the order y, z, x. Rotations
  // do not commute, and each step rounds to float32, so another order would break the exact
  // comparisons below.
  step(50, nx, nz);
  step(70, nx, ny);
  step(20, ny, nz);
  EXPECT_EQ(t->vertices[0].view_normal_x, nx);
  EXPECT_EQ(t->vertices[0].view_normal_y, ny);
  EXPECT_EQ(t->vertices[0].view_normal_z, nz);
}

TEST_F(TransformTest, EnvironmentCoordinatesFromViewNormals) {
  struct Case {
    float nx, ny, nz;
    int32_t u, v;
  } const cases[] = {
      {1, 0, 0, 254, 127}, {-1, 0, 0, 0, 127}, {0, 0, 1, 127, 127}, {0, 0, -1, 127, 127},
      {0, 1, 0, 127, 254}, {0, -1, 0, 127, 0}, {-1.5f, 2.5f, 0, 0, 444},  // no upper bound
      {0.5f, -0.5f, 0, 190, 63},
  };
  for (const Case& c : cases) {
    TestObject t;
    t.add_vertex(1, 2, 3, c.nx, c.ny, c.nz);
    transform_vertices(*t, 0, 0, 0);
    compute_env_coords(*t);
    EXPECT_EQ(t->vertices[0].env_u, c.u) << c.nx << "," << c.ny;
    EXPECT_EQ(t->vertices[0].env_v, c.v) << c.nx << "," << c.ny;
  }
}

// Mode 2 shows that env_mapping is compared with 1 and not merely tested for being non-zero.
TEST_F(TransformTest, EnvMappingReplacesFaceCoordinatesOnlyWhenOne) {
  for (int32_t mode : {1, 0, 2}) {
    TestObject t;
    t->env_mapping = mode;
    t.add_vertex(0, 0, 0, 1, 0, 0);
    t.add_vertex(1, 0, 0, 0, -1, 0);
    t.add_vertex(0, 1, 0, -1.5f, 2.5f, 0);  // env (0, 444): the low byte 444 & 255 = 188
    t.add_face(0, 1, 2);
    const uint8_t file_uv[6] = {1, 2, 3, 4, 5, 6};
    std::copy(file_uv, file_uv + 6, t->faces[0].tex_uv);
    transform_vertices(*t, 0, 0, 0);
    compute_env_coords(*t);
    // A u, v pair for each corner in face order: normal (1, 0) gives 254, 127 and normal (0, -1)
    // gives 127, 0. None of the six equals the file's value in the same place, so a byte left
    // unreplaced shows up.
    const uint8_t env_uv[6] = {254, 127, 127, 0, 0, 188};
    const uint8_t* want = mode == 1 ? env_uv : file_uv;
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t->faces[0].tex_uv[k], want[k]) << mode << " " << k;
  }
}

// With zv = view z + distance, the screen offset is view * 256 / zv, truncated, and is added to
// the centre. In the first row 100 * 256 / 600 gives 42, so x is 202, and -50 gives -21, so y is
// 79. A vertex counts as in front from zv 2 upwards.
TEST_F(TransformTest, ProjectsWithIntegerDivision) {
  struct Case {
    int32_t vx, vy, vz, distance, cx, cy;
    uint8_t in_front;
    int32_t sx, sy;
  } const cases[] = {
      {100, -50, 0, 600, 160, 100, 1, 202, 79},
      {0, 0, -599, 600, 160, 100, 0, -1, -1},     // zv 1: not in front, position kept
      {10, 10, -598, 600, 160, 100, 1, 1440, 1380},  // zv 2
      {-10, -10, -598, 600, 0, 0, 1, -1280, -1280},
      {-100, 7, 0, 600, 160, 100, 1, 160 - 42, 100 + 2},  // truncation toward zero
      {5, 5, -700, 600, 160, 100, 0, -1, -1},     // behind the viewer
  };
  for (const Case& c : cases) {
    TestObject t;
    t.add_vertex(c.vx, c.vy, c.vz);
    // Marker values: a vertex not in front must keep both -1 positions yet have its flag cleared,
    // so the flag starts at 1.
    t->vertices[0].screen_x = -1;
    t->vertices[0].screen_y = -1;
    t->vertices[0].in_front = 1;
    t->distance.store(c.distance);
    transform_vertices(*t, 0, 0, 0);
    project_vertices(*t, c.cx, c.cy);
    const Vertex3D& v = t->vertices[0];
    EXPECT_EQ(v.in_front, c.in_front) << c.vx << "," << c.vy << "," << c.vz;
    EXPECT_EQ(v.screen_x, c.sx) << c.vx << "," << c.vy << "," << c.vz;
    EXPECT_EQ(v.screen_y, c.sy) << c.vx << "," << c.vy << "," << c.vz;
  }
}

TEST_F(TransformTest, ProjectionWrapsIn32Bits) {
  // The sum view z + distance and centre + offset wrap in 32 bits.
  TestObject t;
  t.add_vertex(30000, -30000, 10);
  t->distance.store(INT32_MAX);  // zv wraps negative: not in front
  transform_vertices(*t, 0, 0, 0);
  project_vertices(*t, 0, 0);
  EXPECT_EQ(t->vertices[0].in_front, 0);

  t->distance.store(-8);  // zv 2
  // Distance and centre enter only at projection, so the view coordinates from the transform above
  // are used again. The offset is 30000 * 256 / 2 = 3840000, enough to push both centres past the
  // int32 limits.
  project_vertices(*t, INT32_MAX, INT32_MIN);
  EXPECT_EQ(t->vertices[0].in_front, 1);
  // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++; the cast
  // back gives the wrapped value.
  EXPECT_EQ(t->vertices[0].screen_x, int32_t(uint32_t(INT32_MAX) + 30000u * 128u));
  EXPECT_EQ(t->vertices[0].screen_y, int32_t(uint32_t(INT32_MIN) - 30000u * 128u));
}

// The two fused passes render_object runs give every field the four steps give, for each
// env_mapping mode, with a vertex behind the viewer that keeps last frame's screen position.
TEST_F(TransformTest, FusedPassesMatchTheSeparateSteps) {
  for (int32_t mode : {1, 0}) {
    TestObject separate, fused;
    // Both objects get identical input from one loop, so a difference found later can only come
    // from the passes.
    for (TestObject* t : {&separate, &fused}) {
      (*t)->env_mapping = mode;
      t->add_vertex(100, -50, 20, 0.6f, -0.8f, 0);
      t->add_vertex(-70, 40, -30, -0.3f, 0.9f, 0.3f);
      t->add_vertex(10, 90, 60, 0, 0, 1);
      t->add_vertex(5, 5, -900, 1, 0, 0);  // behind the viewer at distance 600
      (*t)->vertices[3].screen_x = 1234;
      (*t)->vertices[3].screen_y = -77;
      // The first two faces share their corners in opposite winding, and the last two each use
      // vertex 3, which lies behind the viewer.
      t->add_face(0, 1, 2);
      t->add_face(2, 1, 0);
      t->add_face(0, 3, 2);
      t->add_face(3, 0, 1);
      // A different first byte in each face lets mode 0 show coordinates that were changed or
      // mixed up between faces.
      for (int f = 0; f < 4; ++f) (*t)->faces[f].tex_uv[0] = uint8_t(9 + f);
    }
    // The order matters: the environment step reads the rotated normals, projection reads the view
    // positions, and selection comes last. The y angle 410 also checks that both routes reduce it
    // to 50.
    transform_vertices(*separate, 20, 410, 300);
    compute_env_coords(*separate);
    project_vertices(*separate, 160, 100);
    select_faces(*separate);
    transform_and_project(*fused, 20, 410, 300, 160, 100);
    select_mapped_faces(*fused);
    // One index serves both vertices and faces, as there are four of each; adding to either means
    // splitting this loop.
    for (int i = 0; i < 4; ++i) {
      const Vertex3D &a = separate->vertices[i], &b = fused->vertices[i];
      EXPECT_EQ(std::tie(a.view_x, a.view_y, a.view_z, a.screen_x, a.screen_y, a.in_front, a.env_u, a.env_v),
                std::tie(b.view_x, b.view_y, b.view_z, b.screen_x, b.screen_y, b.in_front, b.env_u, b.env_v))
          << mode << " vertex " << i;
      EXPECT_TRUE(std::equal(separate->faces[i].tex_uv, separate->faces[i].tex_uv + 6, fused->faces[i].tex_uv))
          << mode << " face " << i;
    }
    EXPECT_EQ(separate->vertices[3].screen_x, 1234);
    // A fatal check, because the loop below reads both lists up to the count of the first.
    ASSERT_EQ(separate->draw_count, fused->draw_count) << mode;
    // Two empty lists would match without testing anything, so at least one face has to be
    // selected.
    EXPECT_GT(separate->draw_count, 0);
    // No sort has run, so this compares the order in which the faces were selected. Depth keys are
    // indexed by face number, not list position, and are compared only for listed faces.
    for (int p = 0; p < separate->draw_count; ++p) {
      EXPECT_EQ(separate->draw_list[p], fused->draw_list[p]) << mode;
      EXPECT_EQ(separate->depth_key[separate->draw_list[p]], fused->depth_key[fused->draw_list[p]]) << mode;
    }
  }
}

}  // namespace
