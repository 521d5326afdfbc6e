/*
 * Picks the span loop that fill_row uses and lets callers switch it by value or by name. At
 * start-up the best variant goes into current and its function into span_loop. set_span_variant
 * changes both together, so the reported variant matches the loop in use.
 */
#include "render3d/spans.h"

#include <cstring>
#include <initializer_list>

// Gives the inline loop an address for span_loop to hold; fill_row compares against it and then
// inlines the loop instead of calling.
void span_portable(uint8_t* out, const uint8_t* texture, uint32_t u, uint32_t v, uint32_t du, uint32_t dv,
                   int32_t count, int32_t room) {
  span_portable_inline(out, texture, u, v, du, dv, count, room);
}

bool span_variant_supported(SpanVariant variant) {
#if defined(__x86_64__)
  __builtin_cpu_init();  // may run from a static initialiser, before the library's own
#endif
  switch (variant) {
    case SpanVariant::portable:
      return true;
#if defined(__x86_64__)
    case SpanVariant::avx2:
      return __builtin_cpu_supports("avx2");
    case SpanVariant::avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl");
#endif
    // Off x86-64 the wide variants land here too, as their loops are not declared there.
    default:
      return false;
  }
}

SpanVariant best_span_variant() {
  if (span_variant_supported(SpanVariant::avx512)) return SpanVariant::avx512;
  return SpanVariant::portable;
}

namespace {

SpanLoop loop_of(SpanVariant variant) {
  switch (variant) {
#if defined(__x86_64__)
    case SpanVariant::avx2:
      return span_avx2;
    case SpanVariant::avx512:
      return span_avx512;
#endif
    default:
      return span_portable;
  }
}

SpanVariant current = best_span_variant();

}  // namespace

// Must stay below current: dynamic initialisers in one file run in definition order, and this one
// reads it.
SpanLoop span_loop = loop_of(current);

bool set_span_variant(SpanVariant variant) {
  if (!span_variant_supported(variant)) return false;
  current = variant;
  span_loop = loop_of(variant);
  return true;
}

SpanVariant current_span_variant() { return current; }

const char* span_variant_name(SpanVariant variant) {
  switch (variant) {
    case SpanVariant::avx2:
      return "avx2";
    case SpanVariant::avx512:
      return "avx512";
    default:
      return "portable";
  }
}

// The match is exact and case-sensitive; on failure variant keeps its value.
bool parse_span_variant(const char* name, SpanVariant& variant) {
  for (SpanVariant v : {SpanVariant::portable, SpanVariant::avx2, SpanVariant::avx512}) {
    if (std::strcmp(name, span_variant_name(v)) == 0) {
      variant = v;
      return true;
    }
  }
  return false;
}
