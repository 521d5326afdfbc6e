// The 3D object record, its capacities and the trigonometric tables.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int MAX_VERTICES = 5000;
inline constexpr int MAX_FACES = 5000;
inline constexpr size_t TEXTURE_BYTES = 65536;
inline constexpr int EDGE_ROWS = 200;

struct Vertex3D {
  int32_t model_x, model_y, model_z;     // 16.16 fixed point
  int32_t screen_x, screen_y;
  int32_t view_x, view_y, view_z;        // whole units; u, v from the file until the first frame
  int32_t env_u, env_v;
  uint8_t in_front;
  float normal_x, normal_y, normal_z;
  float view_normal_x, view_normal_y, view_normal_z;
};

struct Face3D {
  int32_t vertex_index[3];
  uint8_t tex_uv[6];                     // uA, vA, uB, vB, uC, vC
  float normal_x, normal_y, normal_z;
};

struct Object3D {
  Vertex3D vertices[MAX_VERTICES];
  Face3D faces[MAX_FACES];
  uint8_t* render_target;                // 64000 bytes
  uint8_t* texture;                      // 65536 bytes, stride 256
  uint8_t* texture_palette;              // 768 bytes
  int32_t edge_first_x[EDGE_ROWS], edge_second_x[EDGE_ROWS];
  int32_t edge_first_u[EDGE_ROWS], edge_first_v[EDGE_ROWS];
  int32_t edge_second_u[EDGE_ROWS], edge_second_v[EDGE_ROWS];
  int32_t draw_list[MAX_FACES];
  int32_t depth_key[MAX_FACES];
  int32_t draw_count;
  int32_t vertex_count;
  int32_t face_count;
  std::atomic<int32_t> distance;         // written by the sync handler for objects[1]
  int32_t env_mapping;
  int32_t draw_enabled;
};

// The render layer's part of the run's state: the four objects, their meshes, buffers and
// parameters (draw_enabled, env_mapping, distance). A fresh record is a value-initialised one.
struct Scene3D {
  Object3D objects[4]{};
};
extern Scene3D scene3d;
// Releases the objects' buffers and re-constructs the record in place (the same address, so
// objects[1].distance stays registered with flow_sync). Only while no sync command can run.
void scene3d_fresh();

// Built once; the same in every run.
extern float cos_table[360];
extern float sin_table[360];

// Angles index the 360-entry tables: one above 359 is taken modulo 360; 0 or less means none.
inline int32_t table_angle(int32_t angle) { return angle > 359 ? angle % 360 : angle; }

void build_trig_tables();
// Allocates each object's render target, texture and texture palette, zero-filled, in index
// order. The objects' meshes and textures are loaded by start-up.
void allocate_object_buffers();
void free_objects();
