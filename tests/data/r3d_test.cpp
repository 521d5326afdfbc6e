/*
 * Builds object entries from lists of vertices and faces, loads them with load_r3d_object and
 * checks what the loader derives: fixed-point coordinates, texture bytes per face corner, and face
 * and vertex normals. The fixture's one Object3D is the target of every load in a test, so later
 * loads write over the results of earlier ones. Damaged entries must end with status 255 and an
 * exact message instead of the -1 of a completed load.
 */
#include <cmath>
#include <memory>

#include "render3d/object_mesh.h"
#include "data_fixture.h"

using archive_builder::MeshFace;
using archive_builder::MeshVertex;
using archive_builder::r3d;

class ObjectLoad : public ArchiveFixture {
 protected:
  // Installs an archive whose only entry is the object, then loads it; tests that need a second
  // entry behind it install their own.
  Outcome load(const std::vector<uint8_t>& data) {
    install(archive_builder::build({{"m.r3d", ENTRY_KIND_OBJECT, data}}));
    return run_captured([&] { load_r3d_object("m.r3d", *object); });
  }
  std::unique_ptr<Object3D> object = std::make_unique<Object3D>();
};

TEST_F(ObjectLoad, VerticesFacesAndTextureCoordinates) {
  // A value other than 1300 beforehand proves that the load itself sets distance.
  object->distance = 5;
  const Outcome o = load(r3d(
      {
          {-5, 7, 32767, 0, 1},
          {0, -32768, 1, 128, 129},
          {2, 3, -1, 0x1234, -1},
      },
      {{0, 1, 2}, {2, 2, 1}}));
  ASSERT_EQ(o.status, -1) << o.output;
  EXPECT_EQ(object->vertex_count, 3);
  EXPECT_EQ(object->face_count, 2);
  EXPECT_EQ(object->distance, 1300);
  EXPECT_EQ(object->env_mapping, 1);
  EXPECT_EQ(object->draw_enabled, 1);

  const Vertex3D& v0 = object->vertices[0];
  // Coordinates become 16.16 fixed point: -5 * 65536 = -327680. The inputs 32767 and -32768 are
  // the extremes whose products still fit in 32 bits.
  EXPECT_EQ(v0.model_x, -327680);
  EXPECT_EQ(v0.model_y, 7 * 65536);
  EXPECT_EQ(v0.model_z, 32767 * 65536);
  EXPECT_EQ(object->vertices[1].model_y, -32768 * 65536);
  // The file's texture coordinates stay in view_x, view_y until the first frame.
  EXPECT_EQ(object->vertices[2].view_x, 0x1234);
  EXPECT_EQ(object->vertices[2].view_y, -1);

  const Face3D& f0 = object->faces[0];
  EXPECT_EQ(f0.vertex_index[0], 0);
  EXPECT_EQ(f0.vertex_index[1], 1);
  EXPECT_EQ(f0.vertex_index[2], 2);
  // u, v per corner: 0 -> 254, 1 -> 0, 128 -> 254, 129 -> 0, 0x34 -> 0x66, 0xFF -> 252.
  const uint8_t expected0[6] = {254, 0, 254, 0, 0x66, 252};
  // The expected bytes follow 2 * (low byte - 1) modulo 256: 0x1234 keeps 0x34 = 52 and gives 102
  // = 0x66, and -1 keeps 255 and gives 508 - 256 = 252. Face 1 names vertex 2 twice, so its pair
  // repeats.
  const uint8_t expected1[6] = {0x66, 252, 0x66, 252, 254, 0};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(f0.tex_uv[k], expected0[k]) << k;
    EXPECT_EQ(object->faces[1].tex_uv[k], expected1[k]) << k;
  }
}

TEST_F(ObjectLoad, EmptyMeshLoads) {
  const Outcome o = load(r3d({}, {}));
  ASSERT_EQ(o.status, -1) << o.output;
  EXPECT_EQ(object->vertex_count, 0);
  EXPECT_EQ(object->face_count, 0);
  EXPECT_EQ(object->distance, 1300);
}

struct Normal {
  float x, y, z;
};

TEST_F(ObjectLoad, NormalsFollowTheIntegerCrossProduct) {
  struct Case {
    const char* what;
    std::vector<MeshVertex> vertices;
    std::vector<MeshFace> faces;
    std::vector<Normal> face_normals;
    std::vector<Normal> vertex_normals;
  };
  const float h = 0x1.a20bd8p-2f;  // 1 / sqrt(6) of a float divided by a double length
  // The expected face normal is (v2 - v0) x (v1 - v0) scaled to unit length, so (0,0,0), (1,0,0),
  // (0,1,0) gives z = -1. A zero product stays zero instead of being divided by its length. A
  // vertex normal is the sum over its faces divided by their number: (0,0,-1) and (-1,0,0) give
  // (-0.5, 0, -0.5). In the last case 65536 * 65536 = 2^32 wraps to 0.
  const Case cases[] = {
      {"one face towards the viewer",
       {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}},
       {{0, 1, 2}},
       {{0, 0, -1}},
       {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}}},
      {"unit length comes from the double length",
       {{0, 0, 0, 0, 0}, {1, 1, -1, 0, 0}, {1, -1, 0, 0, 0}},
       {{0, 1, 2}},
       {{h, h, 0x1.a20bd8p-1f}},
       {{h, h, 0x1.a20bd8p-1f}, {h, h, 0x1.a20bd8p-1f}, {h, h, 0x1.a20bd8p-1f}}},
      {"a collinear face counts as a use and lowers the mean",
       {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {2, 0, 0, 0, 0}},
       {{0, 1, 2}, {0, 1, 3}},
       {{0, 0, -1}, {0, 0, 0}},
       {{0, 0, -0.5f}, {0, 0, -0.5f}, {0, 0, -1}, {0, 0, 0}}},
      {"the mean of two faces is not renormalised; an unused vertex keeps zero",
       {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {9, 9, 9, 0, 0}},
       {{0, 1, 2}, {0, 2, 3}},
       {{0, 0, -1}, {-1, 0, 0}},
       {{-0.5f, 0, -0.5f}, {0, 0, -1}, {-0.5f, 0, -0.5f}, {-1, 0, 0}, {0, 0, 0}}},
      {"large coordinates: the products wrap in 32 bits",
       {{0, 0, 0, 0, 0}, {65536, 0, 0, 0, 0}, {0, 65536, 0, 0, 0}},
       {{0, 1, 2}},
       {{0, 0, 0}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
  };
  // The object is reused between cases, so sums left from an earlier load would spoil these
  // normals; the last case expects zeros where the one before left other values.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = load(r3d(c.vertices, c.faces));
    ASSERT_EQ(o.status, -1) << o.output;
    for (size_t j = 0; j < c.face_normals.size(); ++j) {
      const Face3D& f = object->faces[j];
      // These comparisons are exact, so a change in the order or precision of the float arithmetic
      // can fail them.
      EXPECT_EQ(f.normal_x, c.face_normals[j].x) << "face " << j;
      EXPECT_EQ(f.normal_y, c.face_normals[j].y) << "face " << j;
      EXPECT_EQ(f.normal_z, c.face_normals[j].z) << "face " << j;
    }
    for (size_t i = 0; i < c.vertex_normals.size(); ++i) {
      const Vertex3D& v = object->vertices[i];
      EXPECT_EQ(v.normal_x, c.vertex_normals[i].x) << "vertex " << i;
      EXPECT_EQ(v.normal_y, c.vertex_normals[i].y) << "vertex " << i;
      EXPECT_EQ(v.normal_z, c.vertex_normals[i].z) << "vertex " << i;
    }
  }
}

TEST_F(ObjectLoad, DamagedObjectsEndWithAMessage) {
  auto with_counts = [](int32_t v, int32_t f) {
    std::vector<uint8_t> data;
    archive_builder::put_int32(data, v);
    archive_builder::put_int32(data, f);
    return data;
  };
  // One vertex and one face take 8 + 20 + 6 = 34 bytes; dropping the last leaves 33.
  std::vector<uint8_t> short_by_one = r3d({{0, 0, 0, 0, 0}}, {{0, 0, 0}});
  short_by_one.pop_back();
  // The data is padded to the full length for 5001 vertices, so only the limit on the count can
  // reject it.
  std::vector<uint8_t> too_many = with_counts(5001, 0);
  too_many.resize(8 + 20 * 5001, 0);
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    const char* message;
  };
  // The count limits are checked before the length: 5001 faces in 8 bytes are reported as too
  // many, while 5000 of each pass the limits and fail on 8 + 100000 + 30000 = 130008 bytes.
  const Case cases[] = {
      {"no room for the counts", {1, 0, 0, 0}, "\nm.r3d is damaged: it is too short to hold its counts\n"},
      {"too many vertices", too_many, "\nm.r3d is damaged: 5001 vertices, not within 0 to 5000\n"},
      {"negative vertex count", with_counts(-1, 0), "\nm.r3d is damaged: -1 vertices, not within 0 to 5000\n"},
      {"too many faces", with_counts(0, 5001), "\nm.r3d is damaged: 5001 faces, not within 0 to 5000\n"},
      {"negative face count", with_counts(0, INT32_MIN),
       "\nm.r3d is damaged: -2147483648 faces, not within 0 to 5000\n"},
      {"data shorter than the counts need", short_by_one,
       "\nm.r3d is damaged: it holds 33 bytes, its counts need 34\n"},
      {"counts without their records", with_counts(5000, 5000),
       "\nm.r3d is damaged: it holds 8 bytes, its counts need 130008\n"},
      {"vertex number not below V", r3d({{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}}, {{0, 1, 0}, {1, 0, 2}}),
       "\nm.r3d is damaged: face 1 uses vertex 2 of 2\n"},
      {"faces without vertices", r3d({}, {{0, 0, 0}}), "\nm.r3d is damaged: face 0 uses vertex 0 of 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A following entry whose bytes must not be taken for the object's.
    install(archive_builder::build({{"m.r3d", ENTRY_KIND_OBJECT, c.data}, {"n.r3d", ENTRY_KIND_OBJECT, std::vector<uint8_t>(140000, 0)}}));
    const Outcome o = run_captured([&] { load_r3d_object("m.r3d", *object); });
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.output, c.message);
  }
}
