// The saturating addition of palette indices that the title's glow and the scenes' composition
// share: dst[i] = dst[i] + src[i], or 255 where that sum is larger.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline void add_saturated(uint8_t* dst, const uint8_t* src, int count) {
  int i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(a, b));
  }
#endif
  for (; i < count; ++i) {
    const unsigned sum = unsigned{dst[i]} + unsigned{src[i]};
    dst[i] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
  }
}
