#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "machine/trace.h"

namespace {

uint32_t zlib_crc(const uint8_t* data, size_t size) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), data, uInt(size)));
}

// The trace's CRC is the project's own; both its paths (carry-less folding where the processor
// has it, the portable tables everywhere) must give zlib's value on every kind of input: every
// length around the 16- and 64-byte steps and a frame's, at every start alignment.
TEST(Crc32, MatchesZlib) {
  std::vector<uint8_t> bytes(64000 + 768 + 16);
  uint32_t state = 1;
  for (uint8_t& b : bytes) b = uint8_t((state = state * 1103515245u + 12345u) >> 16);
  std::vector<size_t> sizes = {64000, 64768, 768, 1000};
  for (size_t n = 0; n <= 200; ++n) sizes.push_back(n);
  for (size_t offset = 0; offset < 16; ++offset)
    for (size_t n : sizes) {
      const uint8_t* p = bytes.data() + offset;
      EXPECT_EQ(crc32_of(p, n), zlib_crc(p, n)) << "size " << n << " offset " << offset;
      EXPECT_EQ(crc32_portable_of(p, n), zlib_crc(p, n)) << "size " << n << " offset " << offset;
    }
  // All-zero and all-ones blocks (64 and more bytes, where folding starts), and the check value.
  for (uint8_t fill : {uint8_t(0), uint8_t(0xFF)}) {
    const std::vector<uint8_t> flat(4096, fill);
    EXPECT_EQ(crc32_of(flat.data(), flat.size()), zlib_crc(flat.data(), flat.size())) << int(fill);
  }
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc32_of(check, 9), 0xCBF43926u);
}

}  // namespace
