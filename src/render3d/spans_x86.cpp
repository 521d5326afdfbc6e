// The wide span loops. Each function carries its own target attribute, so the rest of the
// program runs on any x86-64; they are called only after a processor check.
#include "render3d/spans.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 headers build vectors from deliberately undefined ones and warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace {

// The texel of each 32-bit lane: the gather reads the aligned 4 bytes holding it (never past
// the texture's end) and shifts the wanted byte down.
__attribute__((target("avx2"))) inline __m256i texels8(const uint8_t* texture, __m256i u, __m256i v) {
  const __m256i index = _mm256_or_si256(_mm256_and_si256(v, _mm256_set1_epi32(0xFF00)),
                                        _mm256_and_si256(_mm256_srli_epi32(u, 8), _mm256_set1_epi32(0xFF)));
  const __m256i word = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texture),
                                              _mm256_andnot_si256(_mm256_set1_epi32(3), index), 1);
  const __m256i shift = _mm256_slli_epi32(_mm256_and_si256(index, _mm256_set1_epi32(3)), 3);
  return _mm256_and_si256(_mm256_srlv_epi32(word, shift), _mm256_set1_epi32(0xFF));
}

}  // namespace

__attribute__((target("avx2"))) void span_avx2(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v,
                                               uint32_t du, uint32_t dv, int32_t count, int32_t room) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(int(u)), _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(du))));
  __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(int(v)), _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(dv))));
  const __m256i du8 = _mm256_set1_epi32(int(du * 8u));
  const __m256i dv8 = _mm256_set1_epi32(int(dv * 8u));
  const __m128i byte_lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (int32_t x = 0; x < count; x += 8) {
    const __m256i t = texels8(texture, uu, vv);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
    __m128i bytes = _mm_packus_epi16(words, words);
    const int32_t n = count - x;
    if (n >= 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
    } else if (room - x >= 8) {
      // Keep the bytes past the span as they are: same row, same thread.
      const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + x));
      const __m128i keep_new = _mm_cmpgt_epi8(_mm_set1_epi8(char(n)), byte_lane);
      bytes = _mm_blendv_epi8(old, bytes, keep_new);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), bytes);
    } else {
      alignas(16) uint8_t tail[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(tail), bytes);
      for (int32_t k = 0; k < n; ++k) out[x + k] = tail[k];
    }
    uu = _mm256_add_epi32(uu, du8);
    vv = _mm256_add_epi32(vv, dv8);
  }
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void span_avx512(uint8_t* out, const uint8_t* texture,
                                                                       uint32_t u, uint32_t v, uint32_t du,
                                                                       uint32_t dv, int32_t count, int32_t) {
  const __m512i lane = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m512i uu = _mm512_add_epi32(_mm512_set1_epi32(int(u)), _mm512_mullo_epi32(lane, _mm512_set1_epi32(int(du))));
  __m512i vv = _mm512_add_epi32(_mm512_set1_epi32(int(v)), _mm512_mullo_epi32(lane, _mm512_set1_epi32(int(dv))));
  const __m512i du16 = _mm512_set1_epi32(int(du * 16u));
  const __m512i dv16 = _mm512_set1_epi32(int(dv * 16u));
  for (int32_t x = 0; x < count; x += 16) {
    const __m512i index = _mm512_or_si512(_mm512_and_si512(vv, _mm512_set1_epi32(0xFF00)),
                                          _mm512_and_si512(_mm512_srli_epi32(uu, 8), _mm512_set1_epi32(0xFF)));
    const __m512i word = _mm512_i32gather_epi32(_mm512_andnot_si512(_mm512_set1_epi32(3), index), texture, 1);
    const __m512i shift = _mm512_slli_epi32(_mm512_and_si512(index, _mm512_set1_epi32(3)), 3);
    const __m128i bytes = _mm512_cvtepi32_epi8(_mm512_srlv_epi32(word, shift));
    const int32_t n = count - x;
    const __mmask16 mask = n >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << n) - 1u);
    _mm_mask_storeu_epi8(out + x, mask, bytes);
    uu = _mm512_add_epi32(uu, du16);
    vv = _mm512_add_epi32(vv, dv16);
  }
}

#endif
