// The 256-colour PCX layout and its run-length decoding, shared by the program's picture
// loader and the tools. The decoder reads through a callable so that each reader keeps its own
// source (an open archive, a byte vector) and its own failure handling.
#pragma once
#include <cstdint>

inline constexpr int PCX_HEADER_BYTES = 128;
inline constexpr int PCX_PALETTE_BYTES = 768;
// The palette is preceded by a one-byte marker (12).
inline constexpr int PCX_PALETTE_MARKER_BYTES = 1;

enum class PcxStop { complete, data_ended, run_without_value };

struct PcxRuns {
  PcxStop stop;
  int64_t written;   // pixels written to the destination
};

// Decodes run-length pixel data into exactly size bytes of destination. next_byte() returns
// the next byte (0..255) or a negative value when the data end. A byte with both top bits set
// starts a run: its low six bits count the copies of the byte after it; copies past size are
// dropped. Stops reading as soon as size bytes are written.
template <class NextByte>
PcxRuns decode_pcx_runs(NextByte&& next_byte, uint8_t* destination, int64_t size) {
  int64_t n = 0;
  while (n < size) {
    const int b = next_byte();
    if (b < 0) return {PcxStop::data_ended, n};
    if ((b & 0xC0) == 0xC0) {
      const int value = next_byte();
      if (value < 0) return {PcxStop::run_without_value, n};
      int64_t count = b & 0x3F;
      if (count > size - n) count = size - n;
      for (int64_t i = 0; i < count; ++i) destination[n++] = uint8_t(value);
    } else {
      destination[n++] = uint8_t(b);
    }
  }
  return {PcxStop::complete, n};
}
