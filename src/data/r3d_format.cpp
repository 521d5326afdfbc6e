/*
 * Decodes little-endian R3D data from bytes already in memory; the caller makes sure that enough
 * of them are there.
 */
#include "data/r3d_format.h"

// Widened to unsigned first, so that shifting a top byte of 0x80 or more does not overflow int.
int32_t read_le32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

uint16_t read_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// 3 vertices and 1 face need 8 + 60 + 6 = 74 bytes.
int64_t r3d_bytes_needed(int32_t vertex_count, int32_t face_count) {
  return R3D_COUNTS_BYTES + int64_t(R3D_VERTEX_BYTES) * vertex_count + int64_t(R3D_FACE_BYTES) * face_count;
}

void decode_r3d_records(const uint8_t* records, int32_t vertex_count, int32_t face_count, R3DMesh& mesh) {
  mesh.vertices.clear();
  mesh.faces.clear();
  const uint8_t* p = records;
  for (int32_t i = 0; i < vertex_count; ++i, p += R3D_VERTEX_BYTES)
    mesh.vertices.push_back({read_le32(p), read_le32(p + 4), read_le32(p + 8), read_le32(p + 12), read_le32(p + 16)});
  for (int32_t j = 0; j < face_count; ++j, p += R3D_FACE_BYTES)
    mesh.faces.push_back({read_le16(p), read_le16(p + 2), read_le16(p + 4)});
}
