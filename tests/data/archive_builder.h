// Builds data archives and their entries in memory for the data tests and the fuzz seeds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace archive_builder {

struct Entry {
  std::string name;   // up to 12 characters; 12 fill the field without a NUL
  char kind;          // '1' picture, '3' object
  std::vector<uint8_t> data;
};

inline constexpr size_t DIRECTORY_START = 14;
inline constexpr size_t RECORD_BYTES = 30;

inline size_t record_position(size_t index) { return DIRECTORY_START + RECORD_BYTES * index; }

// Writes text into the archive at position (a field's raw characters).
inline void put_text(std::vector<uint8_t>& archive, size_t position, const std::string& text) {
  std::memcpy(archive.data() + position, text.data(), text.size());
}

inline std::string zero_padded(long value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*ld", digits, value);
  return text;
}

// Header, directory (zero-padded decimal fields), then each entry's data in order.
inline std::vector<uint8_t> build(const std::vector<Entry>& entries) {
  const size_t directory_end = record_position(entries.size());
  std::vector<uint8_t> archive(directory_end, 0);
  put_text(archive, 0, "ARCHIVE01 ");
  put_text(archive, 10, zero_padded(long(directory_end), 4));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const size_t p = record_position(i);
    std::memcpy(archive.data() + p, e.name.data(), e.name.size());
    archive[p + 13] = uint8_t(e.kind);
    put_text(archive, p + 14, zero_padded(long(e.data.size()), 8));
    put_text(archive, p + 22, zero_padded(long(archive.size()), 8));
    archive.insert(archive.end(), e.data.begin(), e.data.end());
  }
  return archive;
}

// A PCX entry: a 128-byte header, the encoded pixel data, the marker 12 and the 768-byte palette.
inline std::vector<uint8_t> pcx(const std::vector<uint8_t>& encoded, const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> data(128, 0);
  data[0] = 10;
  data[1] = 5;
  data[2] = 1;
  data[3] = 8;
  data.insert(data.end(), encoded.begin(), encoded.end());
  data.push_back(12);
  std::vector<uint8_t> colours = palette;
  colours.resize(768, 0);
  data.insert(data.end(), colours.begin(), colours.end());
  return data;
}

// Run-length encodes pixels the way a PCX writer does (runs of up to 63, values >= 192 as runs).
inline std::vector<uint8_t> rle(const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < pixels.size();) {
    size_t run = 1;
    while (i + run < pixels.size() && run < 63 && pixels[i + run] == pixels[i]) ++run;
    if (run > 1 || pixels[i] >= 0xC0) {
      out.push_back(uint8_t(0xC0 | run));
      out.push_back(pixels[i]);
    } else {
      out.push_back(pixels[i]);
    }
    i += run;
  }
  return out;
}

struct MeshVertex {
  int32_t x, y, z, u, v;
};
struct MeshFace {
  uint16_t a, b, c;
};

inline void put_int32(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t u = uint32_t(value);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

// An R3D entry: V, F, then 20-byte vertices and 6-byte faces, little-endian.
inline std::vector<uint8_t> r3d(const std::vector<MeshVertex>& vertices, const std::vector<MeshFace>& faces) {
  std::vector<uint8_t> out;
  put_int32(out, int32_t(vertices.size()));
  put_int32(out, int32_t(faces.size()));
  for (const MeshVertex& v : vertices)
    for (int32_t value : {v.x, v.y, v.z, v.u, v.v}) put_int32(out, value);
  for (const MeshFace& f : faces)
    for (uint16_t value : {f.a, f.b, f.c}) {
      out.push_back(uint8_t(value));
      out.push_back(uint8_t(value >> 8));
    }
  return out;
}

// Writes bytes to dir/name (the fuzzers' seed programs).
inline void write_seed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen((dir + "/" + name).c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace archive_builder
