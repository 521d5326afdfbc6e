#include "effects/filters.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effects/saturate.h"

// Each filter is one in-place pass in ascending index order over the frame as a linear array:
// the left and upper neighbours already hold their new values, the right and lower ones their
// old values.
//
// The only loop-carried dependency is the new left neighbour c in c' = (c + p) >> k, where p
// (the sum of the other neighbours) depends on nothing computed in the same row, so p is formed
// ahead, several pixels at a time. The carry chain itself is shortened by
// taking several steps at once: since floor((floor(x / a) + p) / b) = floor((x + a·p) / (a·b))
// for non-negative integers, n steps from c are
//   c_n = (c + p_1 + 2^k·p_2 + ... + 2^((n-1)k)·p_n) >> (n·k),
// exact in 32-bit integers for the block sizes used here, so every pixel of a block comes
// straight from the carry entering the block.

namespace {

constexpr int W = 320;

#if defined(__SSE2__)
// 16-bit lanes hold a whole block's sums (at most 65280), and pmulhuw by 2^(16-n) is an exact
// right shift by n, a different one in every lane.

inline __m128i load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The carry entering the low four lanes in a, the one entering the high four in b.
inline __m128i carries(uint32_t a, uint32_t b) {
  const __m128i v = _mm_cvtsi32_si128(int(a | b << 16));
  return _mm_unpacklo_epi32(_mm_unpacklo_epi16(v, v), _mm_unpacklo_epi16(v, v));
}

// Blurs one row in place with the cross recurrence. Row above: already blurred; row below and
// row[W] (the first pixel of the next row): still old. carry is the new value of the pixel
// before the row; returns the new value of the row's last pixel.
inline uint32_t cross_row(uint8_t* row, uint32_t carry) {
  // Two blocks of four per vector: weights 1, 4, 16, 64; the largest sum is
  // 255 + 765·(1 + 4 + 16 + 64) = 65280.
  const __m128i weights = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
  const __m128i shifts = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 14, 1 << 12, 1 << 10, 1 << 8);
  const __m128i keep1 = _mm_setr_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i keep2 = _mm_setr_epi16(0, 0, -1, -1, 0, 0, -1, -1);
  for (int x = 0; x < W; x += 8) {
    // Right, upper and lower neighbours: none of them is written in this row before use.
    __m128i s = _mm_add_epi16(_mm_add_epi16(load8(row + x + 1), load8(row + x - W)), load8(row + x + W));
    s = _mm_mullo_epi16(s, weights);
    s = _mm_add_epi16(s, _mm_and_si128(_mm_slli_si128(s, 2), keep1));
    s = _mm_add_epi16(s, _mm_and_si128(_mm_slli_si128(s, 4), keep2));
    const uint32_t low = uint32_t(_mm_extract_epi16(s, 3));
    const uint32_t high = uint32_t(_mm_extract_epi16(s, 7));
    const uint32_t middle = (carry + low) >> 8;
    const __m128i c = _mm_mulhi_epu16(_mm_add_epi16(s, carries(carry, middle)), shifts);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), _mm_packus_epi16(c, c));
    carry = (carry + low + (high << 8)) >> 16;  // eight steps at once
  }
  return carry;
}

// Indices from..from+count-1 of the horizontal recurrence; count is a multiple of 8.
inline void horizontal_run(uint8_t* f, int count, uint32_t carry) {
  // One block of eight per vector: weights 1, 2, ..., 128; the largest sum is 255 + 255·255.
  const __m128i weights = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
  const __m128i shifts = _mm_setr_epi16(-32768, 1 << 14, 1 << 13, 1 << 12, 1 << 11, 1 << 10, 1 << 9, 1 << 8);
  for (int i = 0; i < count; i += 8) {
    __m128i s = _mm_mullo_epi16(load8(f + i + 1), weights);
    s = _mm_add_epi16(s, _mm_slli_si128(s, 2));
    s = _mm_add_epi16(s, _mm_slli_si128(s, 4));
    s = _mm_add_epi16(s, _mm_slli_si128(s, 8));
    const __m128i c = _mm_mulhi_epu16(_mm_add_epi16(s, _mm_set1_epi16(short(carry))), shifts);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(f + i), _mm_packus_epi16(c, c));
    carry = (carry + uint32_t(_mm_extract_epi16(s, 7))) >> 8;
  }
}

// Floor average of the new row above and the old row below, 16 pixels at a time.
inline void vertical_row(uint8_t* row) {
  const __m128i one = _mm_set1_epi8(1);
  for (int x = 0; x < W; x += 16) {
    const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - W));
    const __m128i down = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + W));
    // pavgb rounds up; taking off the dropped low bit makes it (up + down) >> 1.
    const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(up, down), _mm_and_si128(_mm_xor_si128(up, down), one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), avg);
  }
}

#else

inline uint32_t cross_row(uint8_t* row, uint32_t carry) {
  uint16_t p[W];
  for (int x = 0; x < W; ++x) p[x] = uint16_t(row[x + 1] + row[x - W] + row[x + W]);
  // Blocks of 4: the largest sum is 255 + 765·(1 + 4 + 16 + 64) = 65280.
  for (int x = 0; x < W; x += 4) {
    const uint32_t s1 = p[x];
    const uint32_t s2 = s1 + (uint32_t(p[x + 1]) << 2);
    const uint32_t s3 = s2 + (uint32_t(p[x + 2]) << 4);
    const uint32_t s4 = s3 + (uint32_t(p[x + 3]) << 6);
    row[x] = uint8_t((carry + s1) >> 2);
    row[x + 1] = uint8_t((carry + s2) >> 4);
    row[x + 2] = uint8_t((carry + s3) >> 6);
    carry = (carry + s4) >> 8;
    row[x + 3] = uint8_t(carry);
  }
  return carry;
}

inline void horizontal_run(uint8_t* f, int count, uint32_t carry) {
  // Blocks of 8: the largest sum is 255 + 255·255 = 65280.
  for (int i = 0; i < count; i += 8) {
    uint32_t s[8];
    uint32_t acc = 0;
    for (int j = 0; j < 8; ++j) {
      acc += uint32_t(f[i + j + 1]) << j;
      s[j] = acc;
    }
    for (int j = 0; j < 7; ++j) f[i + j] = uint8_t((carry + s[j]) >> (j + 1));
    carry = (carry + s[7]) >> 8;
    f[i + 7] = uint8_t(carry);
  }
}

inline void vertical_row(uint8_t* row) {
  for (int x = 0; x < W; ++x) row[x] = uint8_t((row[x - W] + row[x + W]) >> 1);
}

#endif

}  // namespace

void blur_cross(uint8_t* frame) {
  // Rows 1..198; row 0 is read as the upper neighbour of row 1 before it is cleared.
  uint32_t carry = frame[W - 1];
  for (int y = 1; y <= 198; ++y) carry = cross_row(frame + W * y, carry);
  std::memset(frame, 0, 2 * W);
  std::memset(frame + 198 * W, 0, 2 * W);
}

void blur_horizontal(uint8_t* frame) {
  std::memset(frame, 0, W);
  // Indices 320..63679 in one run: the right neighbour is always an old value, so only the
  // carry links the steps. It starts from the cleared last pixel of row 0.
  horizontal_run(frame + W, 198 * W, 0);
  std::memset(frame + 199 * W, 0, W);
}

void blur_vertical(uint8_t* frame) {
  std::memset(frame, 0, 5 * W);
  // No left neighbour: each row depends only on the new row above and the old row below.
  for (int y = 5; y < 195; ++y) vertical_row(frame + W * y);
  std::memset(frame + 195 * W, 0, 5 * W);
}

void glow_title(uint8_t* title, uint8_t* frame) {
  // Title row r (1..79) goes onto frame row r + 62 with the values it has before this call
  // blurs it, so each row is added first and blurred afterwards.
  uint32_t carry = title[W - 1];
  for (int r = 1; r <= 79; ++r) {
    uint8_t* row = title + W * r;
    add_saturated(frame + W * (r + 62), row, W);
    carry = cross_row(row, carry);
  }
}
