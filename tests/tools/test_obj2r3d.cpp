#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>

#include "content/content.h"
#include "data/archive.h"
#include "render3d/object_mesh.h"
#include "render3d/object3d.h"
#include "render3d/render.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/mesh.h"
#include "tool_test_support.h"

namespace {

// A unit cube in OBJ's axes, quads wound counter-clockwise seen from outside, as exporters write.
const char* CUBE_OBJ = R"(# cube
v -1 -1 1
v 1 -1 1
v 1 1 1
v -1 1 1
v -1 -1 -1
v 1 -1 -1
v 1 1 -1
v -1 1 -1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3 4/4
f 6/1 5/2 8/3 7/4
f 5/1 1/2 4/3 8/4
f 2/1 6/2 7/3 3/4
f 4/1 3/2 7/3 8/4
f 5/1 6/2 2/3 1/4
)";

// Which side of the cube a face lies on, in the renderer's axes: 0..5 for -x, +x, -y, +y, -z, +z.
int side_of(const Mesh& mesh, const std::array<uint16_t, 3>& face) {
  for (int axis = 0; axis < 3; ++axis)
    for (int sign : {-1, 1}) {
      bool all = true;
      for (uint16_t i : face) {
        const MeshVertex& v = mesh.vertices[i];
        const int c = axis == 0 ? v.x : axis == 1 ? v.y : v.z;
        all = all && c == sign * 100;
      }
      if (all) return axis * 2 + (sign > 0);
    }
  return -1;
}

TEST(Obj2r3d, CubeFacesAreDrawnWhenTurnedToTheViewerAndDroppedWhenTurnedAway) {
  ScratchDir dir;
  write_file_bytes(dir / "cube.obj", std::vector<uint8_t>(CUBE_OBJ, CUBE_OBJ + std::strlen(CUBE_OBJ)));
  std::ostringstream messages;
  command_obj2r3d(dir / "cube.obj", dir / "cube.r3d", 100.0, messages);
  const std::vector<uint8_t> r3d = read_file_bytes(dir / "cube.r3d");
  const Mesh mesh = decode_r3d(r3d);
  ASSERT_EQ(mesh.vertices.size(), 8u);
  ASSERT_EQ(mesh.faces.size(), 12u);
  EXPECT_GT(signed_volume6(mesh), 0);
  // OBJ's y up becomes y down; texture coordinates go onto the half-scale grid.
  EXPECT_EQ(mesh.vertices[0].y, 100);
  EXPECT_EQ(mesh.vertices[0].u, 1);
  EXPECT_EQ(mesh.vertices[0].v, 128);
  EXPECT_EQ(mesh.vertices[2].u, 128);

  // Load it as the program does, from an archive.
  const std::vector<uint8_t> archive = build_archive({{"cube.r3d", ENTRY_KIND_OBJECT, r3d}});
  use_archive_memory(archive.data(), archive.size());
  read_archive_header();
  static Object3D object;
  load_r3d_object("cube.r3d", object);
  use_archive_file();
  std::vector<uint8_t> target(64000), texture(65536, 99);
  object.render_target = target.data();
  object.texture = texture.data();
  object.distance = 600;
  build_trig_tables();

  struct View {
    int angle_x, angle_y, front_side;
  };
  // With no rotation the -z side faces the viewer; a quarter turn brings each other side round.
  const View views[] = {{0, 0, 4}, {0, 90, 0}, {0, 180, 5}, {0, 270, 1}, {90, 0, 2}, {270, 0, 3}};
  for (const View& view : views) {
    std::fill(target.begin(), target.end(), 0);
    render_object(object, view.angle_x, view.angle_y, 0, 160, 100);
    std::vector<int> drawn(6, 0);
    for (int p = 0; p < object.draw_count; ++p) ++drawn[size_t(side_of(mesh, mesh.faces[size_t(object.draw_list[p])]))];
    for (int side = 0; side < 6; ++side)
      EXPECT_EQ(drawn[size_t(side)], side == view.front_side ? 2 : 0)
          << "view " << view.angle_x << "," << view.angle_y << " side " << side;
    EXPECT_EQ(target[100 * 320 + 160], 99);
  }
}

TEST(Obj2r3d, RefusesMeshesThatDoNotFit) {
  struct Case {
    const char* what;
    std::string obj;
    double scale;
  };
  std::string many;
  for (int i = 0; i < 5001; ++i) many += "v 0 0 " + std::to_string(i) + "\n";
  std::string many_faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  for (int i = 0; i < 5001; ++i) many_faces += "f 1 2 3\n";
  const Case cases[] = {
      {"over 5000 vertices", many, 1.0},
      {"over 5000 faces", many_faces, 1.0},
      {"a coordinate above 32767", "v 32768 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 1.0},
      {"a coordinate below -32768 after scaling", "v 0 0 -1\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 40000.0},
      {"a face naming a missing vertex", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", 1.0},
      {"a face of two corners", "v 0 0 0\nv 1 0 0\nf 1 2\n", 1.0},
      {"a vertex of two coordinates", "v 0 0\n", 1.0},
  };
  for (const Case& c : cases) EXPECT_THROW(parse_obj(c.obj, ObjOptions{c.scale}), ToolError) << c.what;
  // Extremes of the range, negative indices and polygons fanned into triangles are fine.
  const Mesh ok = parse_obj("v 0 0 -32767\nv 32767 0 0\nv 0 32768 0\nv 1 1 1\nf -4 -3 -2 -1\n", ObjOptions{});
  EXPECT_EQ(ok.faces.size(), 2u);
  EXPECT_EQ(ok.vertices[2].y, -32768);
}

// Without --scale, a typical export (the cube of side 2) is fitted to the radius of the built-in
// mesh its output replaces (spike.r3d is 4.7 times the moog), any other name to the moog's, and
// the summary says which; a file with no vertices or no faces is an error, not an empty mesh.
TEST(Obj2r3d, WithoutAScaleTheMeshIsFittedToTheMeshItReplaces) {
  ScratchDir dir;
  write_file_bytes(dir / "cube.obj", std::vector<uint8_t>(CUBE_OBJ, CUBE_OBJ + std::strlen(CUBE_OBJ)));
  auto radius_of = [](const Mesh& mesh) {
    double r = 0;
    for (const MeshVertex& v : mesh.vertices) r = std::max(r, std::hypot(v.x, v.y, v.z));
    return r;
  };
  struct Case {
    std::string out, model;
    bool replaces;
  };
  for (const Case& c : {Case{"moog.r3d", "moog.r3d", true}, Case{"torvake.r3d", "torvake.r3d", true},
                        Case{"palikka.r3d", "palikka.r3d", true}, Case{"spike.r3d", "spike.r3d", true},
                        Case{"cube.r3d", "moog.r3d", false}, Case{"SPIKE.r3d", "moog.r3d", false}}) {
    SCOPED_TRACE(c.out);
    std::filesystem::create_directories(dir / c.out.substr(0, c.out.find('.')));
    const std::string out = dir / (c.out.substr(0, c.out.find('.')) + "/" + c.out);
    std::ostringstream messages;
    command_obj2r3d(dir / "cube.obj", out, 0, messages);
    double target = 0;
    for (const NamedMesh& m : make_meshes())
      if (m.name == c.model) target = radius_of(m.mesh);
    ASSERT_GT(target, 0);
    const Mesh cube = decode_r3d(read_file_bytes(out));
    for (const MeshVertex& v : cube.vertices) EXPECT_NEAR(std::hypot(v.x, v.y, v.z), target, 1.5);
    std::ostringstream expected;
    expected << out << ": 8 vertices, 12 faces, scaled by " << std::setprecision(6) << std::round(target) / std::sqrt(3.0)
             << " to a radius of " << std::round(target) << ", " << c.model << "'s";
    if (!c.replaces)
      expected << " (\"" << c.out << "\" replaces none of moog.r3d torvake.r3d palikka.r3d spike.r3d; --scale sets "
               << "the factor)";
    expected << "\n";
    // After the texture coordinates' warning, in the program's voice.
    const std::string said = messages.str();
    EXPECT_EQ(said.rfind("retrace-tool: warning: ", 0), 0u) << said;
    EXPECT_EQ(said.substr(said.size() - std::min(said.size(), expected.str().size())), expected.str());
  }
  EXPECT_NEAR(radius_of(decode_r3d(read_file_bytes(dir / "spike/spike.r3d"))) /
                  radius_of(decode_r3d(read_file_bytes(dir / "moog/moog.r3d"))),
              890.0 / 190.0, 0.02);

  std::ostringstream messages;
  const struct {
    const char* obj;
    const char* message;
  } empty[] = {{"# nothing\n", "has no vertices"}, {"v 1 0 0\nv 0 1 0\nv 0 0 1\n", "has no faces"}};
  for (const auto& c : empty) {
    write_file_bytes(dir / "e.obj", std::vector<uint8_t>(c.obj, c.obj + std::strlen(c.obj)));
    for (double scale : {0.0, 1.0}) {
      try {
        command_obj2r3d(dir / "e.obj", dir / "e.r3d", scale, messages);
        ADD_FAILURE() << c.message;
      } catch (const ToolError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "e.r3d"));
  }
}

TEST(Obj2r3d, R3dDecodingIsBoundsChecked) {
  Mesh mesh;
  mesh.vertices = {{0, 0, 0, 1, 1}, {10, 0, 0, 1, 1}, {0, 10, 0, 1, 1}};
  mesh.faces = {{0, 1, 2}};
  std::vector<uint8_t> data = encode_r3d(mesh);
  EXPECT_EQ(data.size(), 8u + 20 * 3 + 6);
  EXPECT_EQ(decode_r3d(data).faces, mesh.faces);
  std::vector<uint8_t> short_data(data.begin(), data.end() - 1);
  EXPECT_THROW(decode_r3d(short_data), ToolError);
  std::vector<uint8_t> bad_index = data;
  bad_index[data.size() - 2] = 9;
  EXPECT_THROW(decode_r3d(bad_index), ToolError);
  std::vector<uint8_t> bad_count = data;
  bad_count[3] = 0x80;   // a negative vertex count
  EXPECT_THROW(decode_r3d(bad_count), ToolError);
}

}  // namespace
