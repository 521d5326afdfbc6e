// A heap-held Object3D with its own render target and texture, for the renderer's tests.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render3d/object3d.h"

// The object's render_target, texture and texture_palette are raw pointers into the vectors held
// here, so resizing or reassigning a vector to a larger size would leave the object pointing at
// freed memory. The target is 320 x 200 bytes and the texture 256 x 256.
struct TestObject {
  std::unique_ptr<Object3D> object = std::make_unique<Object3D>();  // zero-filled
  std::vector<uint8_t> target = std::vector<uint8_t>(64000, 0);
  std::vector<uint8_t> texture = std::vector<uint8_t>(65536, 0);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768, 0);

  TestObject() {
    object->render_target = target.data();
    object->texture = texture.data();
    object->texture_palette = palette.data();
    object->env_mapping = 1;
    object->draw_enabled = 1;
    object->distance.store(600);
  }
  Object3D& operator*() { return *object; }
  Object3D* operator->() { return object.get(); }
  uint8_t pixel(int x, int y) const { return target[y * 320 + x]; }

  // Takes whole units and stores them as 16.16, so each coordinate must lie within -32768..32767.
  // The returned index is what add_face expects for a corner.
  int add_vertex(int32_t x, int32_t y, int32_t z, float nx = 0, float ny = 0, float nz = 0) {
    Vertex3D& v = object->vertices[object->vertex_count];
    v.model_x = x * 65536;
    v.model_y = y * 65536;
    v.model_z = z * 65536;
    v.normal_x = nx;
    v.normal_y = ny;
    v.normal_z = nz;
    return object->vertex_count++;
  }
  int add_face(int a, int b, int c) {
    Face3D& f = object->faces[object->face_count];
    f.vertex_index[0] = a;
    f.vertex_index[1] = b;
    f.vertex_index[2] = c;
    return object->face_count++;
  }
};
