// The R3D mesh layout and a plain record of its contents, shared by the program's reader and
// the tools: V and F as little-endian int32, V 20-byte vertices (x, y, z, u, v as int32), then
// F 6-byte faces (three uint16 vertex numbers).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The capacities of the object record a mesh is loaded into.
inline constexpr int R3D_MAX_VERTICES = 5000;
inline constexpr int R3D_MAX_FACES = 5000;

inline constexpr int R3D_COUNTS_BYTES = 8;
inline constexpr int R3D_VERTEX_BYTES = 20;
inline constexpr int R3D_FACE_BYTES = 6;

struct R3DVertex {
  int32_t x, y, z;
  int32_t u, v;   // file texture coordinates: corner coordinate = low byte of 2f - 2
};

struct R3DMesh {
  std::vector<R3DVertex> vertices;
  std::vector<std::array<uint16_t, 3>> faces;
};

int32_t read_le32(const uint8_t* p);
uint16_t read_le16(const uint8_t* p);

// Bytes the counts need: the counts themselves, the vertices and the faces.
int64_t r3d_bytes_needed(int32_t vertex_count, int32_t face_count);
// Decodes vertex_count vertices and face_count faces from records, the bytes after the counts.
void decode_r3d_records(const uint8_t* records, int32_t vertex_count, int32_t face_count, R3DMesh& mesh);
