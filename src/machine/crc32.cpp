// CRC-32 as zlib's crc32() computes it (reflected polynomial 0xEDB88320, initial value and
// final xor 0xFFFFFFFF), written out so that builds without zlib (the web page) trace alike.
// Portable slicing-by-16 (sixteen bytes per step through sixteen tables); on x86-64 processors
// with carry-less multiply, long inputs are first folded 64 bytes a step down to 16 bytes, which
// are then finished by the table code. Both give the same value: folding keeps the message's
// remainder modulo the polynomial.
#include <array>

#include "machine/trace.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CRC32_FOLDING 1
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t POLY = 0xEDB88320u;
constexpr int SLICES = 16;

using Tables = std::array<std::array<uint32_t, 256>, SLICES>;

// tables[0] is the byte-at-a-time table; tables[k][n] is the state after byte n followed by k
// zero bytes, so sixteen look-ups advance the state by sixteen bytes at once.
constexpr Tables make_tables() {
  Tables t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? POLY ^ (c >> 1) : c >> 1;
    t[0][n] = c;
  }
  for (int k = 1; k < SLICES; ++k)
    for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
  return t;
}

constexpr Tables tables = make_tables();

// Four bytes as a little-endian word, whatever the host's byte order (one load on common hosts).
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The running state (not inverted) after these bytes.
uint32_t crc_tables(uint32_t c, const uint8_t* p, size_t n) {
  for (; n >= SLICES; n -= SLICES, p += SLICES) {
    const uint32_t a = le32(p) ^ c, b = le32(p + 4), d = le32(p + 8), e = le32(p + 12);
    c = tables[15][a & 0xFF] ^ tables[14][(a >> 8) & 0xFF] ^ tables[13][(a >> 16) & 0xFF] ^ tables[12][a >> 24] ^
        tables[11][b & 0xFF] ^ tables[10][(b >> 8) & 0xFF] ^ tables[9][(b >> 16) & 0xFF] ^ tables[8][b >> 24] ^
        tables[7][d & 0xFF] ^ tables[6][(d >> 8) & 0xFF] ^ tables[5][(d >> 16) & 0xFF] ^ tables[4][d >> 24] ^
        tables[3][e & 0xFF] ^ tables[2][(e >> 8) & 0xFF] ^ tables[1][(e >> 16) & 0xFF] ^ tables[0][e >> 24];
  }
  for (; n > 0; --n, ++p) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c;
}

#ifdef CRC32_FOLDING
// Folding constants for the reflected polynomial: x^(512+64) and x^512 modulo it for a step of
// four blocks, x^(128+64) and x^128 for a step of one (each shifted for the reflected product).
__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x01), _mm_clmulepi64_si128(x, k, 0x10));
}

// n >= 64 and a multiple of 16. The running state c is xored into the first four bytes; the
// 16 bytes left after folding carry the same remainder as the whole input, so the table code
// finishes them from a zero state.
__attribute__((target("pclmul,sse2"))) uint32_t crc_folding(uint32_t c, const uint8_t* p, size_t n) {
  const __m128i k4 = _mm_set_epi32(0x00000001, 0x54442bd4, 0x00000001, 0xc6e41596);
  const __m128i k1 = _mm_set_epi32(0x00000001, 0x751997d0, 0x00000000, 0xccaa009e);
  const auto load = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(c)));
  __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; n -= 64, p += 64) {
    x0 = _mm_xor_si128(fold(x0, k4), load(p));
    x1 = _mm_xor_si128(fold(x1, k4), load(p + 16));
    x2 = _mm_xor_si128(fold(x2, k4), load(p + 32));
    x3 = _mm_xor_si128(fold(x3, k4), load(p + 48));
  }
  __m128i x = _mm_xor_si128(fold(x0, k1), x1);
  x = _mm_xor_si128(fold(x, k1), x2);
  x = _mm_xor_si128(fold(x, k1), x3);
  for (; n >= 16; n -= 16, p += 16) x = _mm_xor_si128(fold(x, k1), load(p));
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
  return crc_tables(0, rest, 16);
}

bool has_folding() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2"));
  return yes;
}
#endif

}  // namespace

uint32_t crc32_of(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
#ifdef CRC32_FOLDING
  if (size >= 64 && has_folding()) {
    const size_t folded = size & ~size_t{15};
    c = crc_folding(c, data, folded);
    data += folded;
    size -= folded;
  }
#endif
  return crc_tables(c, data, size) ^ 0xFFFFFFFFu;
}

uint32_t crc32_portable_of(const uint8_t* data, size_t size) {
  return crc_tables(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}
