// The inner loop of the span filler in three variants with identical results: portable C++,
// AVX2 and AVX-512, the wide ones chosen at run time when the processor has them.
#pragma once
#include <cstdint>

enum class SpanVariant { portable, avx2, avx512 };

// Writes count >= 1 texels to out[0 .. count-1]: texel k is taken at row (v_k >> 8) mod 256 and
// column (u_k >> 8) mod 256, with u_k = u + k·du and v_k = v + k·dv wrapping in 32 bits.
// room >= count is how many bytes from out on may be read and written back unchanged (the rest
// of the row), so that a wide store may cover a few bytes past the span.
using SpanLoop = void (*)(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du,
                          uint32_t dv, int32_t count, int32_t room);

void span_portable(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                   int32_t count, int32_t room);
#if defined(__x86_64__)
void span_avx2(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
               int32_t count, int32_t room);
void span_avx512(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                 int32_t count, int32_t room);
#endif

// Whether this processor can run the variant.
bool span_variant_supported(SpanVariant variant);
// The variant used until set_span_variant: AVX-512 where the processor has it, else the
// portable loop (AVX2's gathers measured slower than scalar loads for spans this short).
SpanVariant best_span_variant();
// Makes fill_span use the variant; false (and no change) when the processor lacks it.
bool set_span_variant(SpanVariant variant);
SpanVariant current_span_variant();
// "portable", "avx2", "avx512"; parse returns false for any other name.
const char* span_variant_name(SpanVariant variant);
bool parse_span_variant(const char* name, SpanVariant& variant);

// The loop in use.
extern SpanLoop span_loop;

inline uint8_t span_texel(const uint8_t* texture, uint32_t u, uint32_t v) {
  // Row (v >> 8) mod 256 is v & 0xFF00 as a row offset; the column is masked the same way, so
  // no input reads outside the texture.
  return texture[(v & 0xFF00u) | ((u >> 8) & 0xFFu)];
}

// The portable loop, for inlining where the span is drawn.
inline void span_portable_inline(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du,
                                 uint32_t dv, int32_t count, int32_t) {
  // A plain loop: most spans are under 8 pixels, where wider steps cost more than they save.
  for (int32_t x = 0; x < count; ++x) {
    out[x] = span_texel(texture, u, v);
    u += du;
    v += dv;
  }
}

