/*
 * Checks the sine and cosine tables and the loading of the four 3D objects. The table tests
 * compare single values, then every entry with the maths library, then a checksum of all the bits.
 * The object tests put meshes and textures into an in-memory archive, run init_objects on it and
 * inspect the shared scene3d, or the message when a texture is missing. What is loaded stays in
 * that global scene until free_objects releases it.
 */
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "data_fixture.h"
#include "demo/objects_setup.h"
#include "render3d/object3d.h"

using archive_builder::pcx;
using archive_builder::r3d;

TEST(TrigTables, BuiltFromSinglePrecisionPi) {
  build_trig_tables();
  EXPECT_EQ(cos_table[0], 1.0f);
  EXPECT_EQ(sin_table[0], 0.0f);
  EXPECT_EQ(sin_table[90], 1.0f);
  // Single-precision pi is a little above pi, so cos(90) lands just below zero.
  EXPECT_LT(cos_table[90], 0.0f);
  // Single-precision pi is about 8.74e-8 too large; half of that excess is the distance below zero
  // expected here.
  EXPECT_NEAR(cos_table[90], -4.371139e-8f, 1e-13f);
  EXPECT_EQ(cos_table[180], -1.0f);
  EXPECT_NEAR(sin_table[30], 0.5f, 1e-7f);
}

// The tables are the same bits on every platform (a change here changes every 3D frame), and
// each entry is the float the maths library's double sine and cosine round to.
TEST(TrigTables, SameBitsEverywhereAndAsTheLibraryRoundsThem) {
  build_trig_tables();
  // Only pi is single precision; the angle is worked out in double and the result rounded once to
  // float.
  const double step = double(3.14159265358979323846f) / 180.0;
  for (int i = 0; i < 360; ++i) {
    EXPECT_EQ(cos_table[i], float(std::cos(i * step))) << "cos " << i;
    EXPECT_EQ(sin_table[i], float(std::sin(i * step))) << "sin " << i;
  }
  static_assert(std::endian::native == std::endian::little, "the CRC below is of little-endian floats");
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(cos_table), sizeof cos_table);
  // Continues the first checksum, so the order, cosine before sine, is part of the expected value.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(sin_table), sizeof sin_table);
  EXPECT_EQ(crc, 0xe8615ce0u);
}

class ObjectSetUp : public ArchiveFixture {
 protected:
  void TearDown() override {
    // Also runs when a test stops early, and after a test that has freed the objects itself, so
    // free_objects must accept objects already freed.
    free_objects();
    ArchiveFixture::TearDown();
  }
};

TEST_F(ObjectSetUp, LoadsFourMeshesAndTheirOwnTextures) {
  std::vector<uint8_t> texture(65536), texture1(65536);
  for (size_t i = 0; i < texture.size(); ++i) {
    // These values stay below 128 and change at each pixel, so they encode as single bytes. The
    // other texture has rows of 256 equal pixels, starting at 255, which encode as four runs of 63
    // and one of 4.
    texture[i] = uint8_t(i & 0x7F);
    texture1[i] = uint8_t(255 - (i >> 8));
  }
  std::vector<uint8_t> palette(768, 40), palette1(768, 200);
  // The vertex count tells the meshes apart: moog has 1 and must become object 0, spike has 4 and
  // must become object 3, though the directory lists them the other way round.
  auto mesh = [](int vertices) {
    return r3d(std::vector<archive_builder::MeshVertex>(size_t(vertices), {1, 2, 3, 4, 5}), {});
  };
  install(archive_builder::build({
      {"texture1.pcx", ENTRY_KIND_PICTURE, pcx(archive_builder::rle(texture1), palette1)},
      {"spike.r3d", ENTRY_KIND_OBJECT, mesh(4)},
      {"palikka.r3d", ENTRY_KIND_OBJECT, mesh(3)},
      {"torvake.r3d", ENTRY_KIND_OBJECT, mesh(2)},
      {"moog.r3d", ENTRY_KIND_OBJECT, mesh(1)},
      {"texture.pcx", ENTRY_KIND_PICTURE, pcx(archive_builder::rle(texture), palette)},
  }));
  // Cleared so that the distances checked below can only come from init_objects.
  for (Object3D& o : scene3d.objects) o.distance = 0;
  const Outcome o = run_captured(init_objects);
  ASSERT_EQ(o.status, -1) << o.output;
  EXPECT_EQ(o.output, "");

  const int32_t distances[4] = {600, 800, 400, 10000};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Object3D& object = scene3d.objects[i];
    EXPECT_EQ(object.vertex_count, i + 1);
    // Model coordinates are scaled by 65536 on loading, so the stored 1 becomes 65536.
    EXPECT_EQ(object.vertices[0].model_x, 65536);
    EXPECT_EQ(object.distance, distances[i]);
    EXPECT_EQ(object.env_mapping, 1);
    EXPECT_EQ(object.draw_enabled, 1);
    ASSERT_NE(object.render_target, nullptr);
    EXPECT_TRUE(std::all_of(object.render_target, object.render_target + 64000, [](uint8_t b) { return b == 0; }));
    const std::vector<uint8_t>& expected = i == 1 ? texture1 : texture;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), object.texture));
    // Palette values are divided by 4: 200 becomes 50 and 40 becomes 10.
    EXPECT_EQ(object.texture_palette[0], i == 1 ? 50 : 10);
    EXPECT_EQ(object.texture_palette[767], i == 1 ? 50 : 10);
  }
  EXPECT_EQ(sin_table[90], 1.0f);
  // These objects show the same picture but must each hold their own copy.
  EXPECT_NE(scene3d.objects[0].texture, scene3d.objects[2].texture);
  EXPECT_NE(scene3d.objects[2].texture, scene3d.objects[3].texture);

  free_objects();
  for (const Object3D& object : scene3d.objects) {
    EXPECT_EQ(object.render_target, nullptr);
    EXPECT_EQ(object.texture, nullptr);
    EXPECT_EQ(object.texture_palette, nullptr);
  }
}

// Everything but texture1.pcx is there, so the run can only end at that picture. The meshes are
// empty, which must load without complaint.
TEST_F(ObjectSetUp, AMissingTextureEndsWithThePictureMessage) {
  install(archive_builder::build({
      {"moog.r3d", ENTRY_KIND_OBJECT, r3d({}, {})},
      {"torvake.r3d", ENTRY_KIND_OBJECT, r3d({}, {})},
      {"palikka.r3d", ENTRY_KIND_OBJECT, r3d({}, {})},
      {"spike.r3d", ENTRY_KIND_OBJECT, r3d({}, {})},
      {"texture.pcx", ENTRY_KIND_PICTURE, pcx(archive_builder::rle(std::vector<uint8_t>(65536, 0)), {})},
  }));
  const Outcome o = run_captured(init_objects);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.output, "\ntexture1.pcx not found!\n");
}
