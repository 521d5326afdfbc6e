#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "machine/trace.h"

namespace {

uint32_t zlib_crc(const std::vector<uint8_t>& bytes) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

// The trace's CRC is the project's own; it must give zlib's value on every kind of input.
TEST(Crc32, MatchesZlib) {
  std::vector<std::vector<uint8_t>> inputs = {{}, {0}, {0xFF}, {'1', '2', '3', '4', '5', '6', '7', '8', '9'}};
  std::vector<uint8_t> frame(64000), palette(768, 63);
  uint32_t state = 1;
  for (uint8_t& b : frame) b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
  inputs.push_back(frame);
  inputs.push_back(palette);
  for (const auto& bytes : inputs) EXPECT_EQ(crc32_of(bytes.data(), bytes.size()), zlib_crc(bytes)) << bytes.size();
  EXPECT_EQ(crc32_of(inputs[3].data(), 9), 0xCBF43926u);   // the standard check value
}

}  // namespace
