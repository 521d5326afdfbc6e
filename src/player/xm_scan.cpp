#include "player/xm_scan.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t HEADER_SIZE_AT = 60;     // the header size field; it counts from here
constexpr size_t FIXED_HEADER = 80;       // up to the order table
constexpr int MAX_CHANNELS = 64;
constexpr int MAX_ROWS = 256;
constexpr uint8_t EFFECT_POSITION_JUMP = 0x0b;
constexpr uint8_t EFFECT_PATTERN_BREAK = 0x0d;
constexpr uint8_t EFFECT_EXTENDED = 0x0e;
constexpr uint8_t EFFECT_SPEED = 0x0f;
constexpr uint8_t EXTENDED_PATTERN_LOOP = 0x06;
constexpr uint8_t EXTENDED_PATTERN_DELAY = 0x0e;

// Whether a cell's effect changes when rows start or which row follows which.
bool changes_pace(uint8_t effect, uint8_t param) {
  if (effect == EFFECT_POSITION_JUMP || effect == EFFECT_PATTERN_BREAK || effect == EFFECT_SPEED) return true;
  return effect == EFFECT_EXTENDED && ((param >> 4) == EXTENDED_PATTERN_LOOP || (param >> 4) == EXTENDED_PATTERN_DELAY) &&
         (param & 0x0f) != 0;
}

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

std::string format(const char* fmt, long a, long b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// One cell's fields as offsets into the packed data (-1: field absent).
struct CellFields {
  long effect = -1, param = -1;
};

// Decodes the packed rows of one pattern, recording W parameters and pattern delays and
// clearing W cells in out (the copy of the file). Data that ends early leaves the rest empty.
void decode_pattern(const uint8_t* data, size_t begin, size_t end, int rows, int channels,
                    std::vector<XmRow>& pattern, std::vector<uint8_t>& out, bool& steady) {
  pattern.assign(size_t(rows), XmRow{});
  size_t at = begin;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < channels; ++c) {
      if (at >= end) return;
      const uint8_t lead = data[at];
      CellFields f;
      if (lead & 0x80) {
        ++at;
        // Note, instrument and volume bytes come first; each present field takes one byte.
        for (int bit = 0; bit < 3; ++bit)
          if (lead & (1 << bit)) ++at;
        if (lead & 8) f.effect = long(at++);
        if (lead & 16) f.param = long(at++);
      } else {
        f.effect = long(at + 3);
        f.param = long(at + 4);
        at += 5;
      }
      if (at > end) return;   // the cell runs past the pattern's data
      const uint8_t effect = f.effect >= 0 ? data[f.effect] : 0;
      const uint8_t param = f.param >= 0 ? data[f.param] : 0;
      if (effect == XM_EFFECT_W) {
        pattern[size_t(r)].sync.push_back(param);
        out[size_t(f.effect)] = 0;
        if (f.param >= 0) out[size_t(f.param)] = 0;
      } else if (effect == EFFECT_EXTENDED && (param >> 4) == EXTENDED_PATTERN_DELAY) {
        pattern[size_t(r)].pattern_delay = param & 0x0f;
      }
      if (changes_pace(effect, param)) steady = false;
    }
  }
}

}  // namespace

bool xm_scan(const uint8_t* data, size_t size, XmScan& out, std::string& error) {
  out = XmScan{};
  if (size < FIXED_HEADER || std::memcmp(data, "Extended Module: ", 17) != 0) {
    error = "not an XM module (no \"Extended Module\" header)";
    return false;
  }
  const unsigned version = u16(data + 58);
  if (version != 0x0104) {
    error = format("unsupported XM version %lx.%02lx (only 1.04 is read)", long(version >> 8), long(version & 0xff));
    return false;
  }
  const uint32_t header_size = u32(data + HEADER_SIZE_AT);
  out.song_length = u16(data + 64);
  out.restart = u16(data + 66);
  out.channels = u16(data + 68);
  out.speed = u16(data + 76);
  out.tempo = u16(data + 78);
  const int pattern_count = u16(data + 70);
  if (out.song_length < 1 || out.song_length > 256) {
    error = format("XM order list length %ld is outside 1..256", out.song_length);
    return false;
  }
  if (out.channels < 1 || out.channels > MAX_CHANNELS) {
    error = format("XM channel count %ld is outside 1..%ld", out.channels, MAX_CHANNELS);
    return false;
  }
  if (pattern_count > 256) {
    error = format("XM pattern count %ld is above 256", pattern_count);
    return false;
  }
  if (header_size < 20 + uint32_t(out.song_length) || header_size > size - HEADER_SIZE_AT) {
    error = format("XM header size %ld does not fit the file", long(header_size));
    return false;
  }
  out.orders.assign(data + FIXED_HEADER, data + FIXED_HEADER + out.song_length);
  out.silenced.assign(data, data + size);

  size_t at = HEADER_SIZE_AT + header_size;
  out.patterns.resize(size_t(pattern_count));
  for (int p = 0; p < pattern_count; ++p) {
    if (size - at < 9) {
      error = format("XM pattern %ld header is past the end of the file", p);
      return false;
    }
    const uint32_t length = u32(data + at);
    if (length < 9 || length > size - at) {
      error = format("XM pattern %ld header length %ld is invalid", p, long(length));
      return false;
    }
    int rows = u16(data + at + 5);
    if (rows == 0) rows = MAX_ROWS;   // as the playback library reads it
    const size_t packed = u16(data + at + 7);
    if (rows > MAX_ROWS) {
      error = format("XM pattern %ld has %ld rows (at most 256)", p, rows);
      return false;
    }
    const size_t begin = at + length;
    if (packed > size - begin) {
      error = format("XM pattern %ld data is past the end of the file", p);
      return false;
    }
    decode_pattern(data, begin, begin + packed, rows, out.channels, out.patterns[size_t(p)], out.silenced, out.steady);
    at = begin + packed;
  }
  // The initial pace must be one a player keeps as it stands (speed 1..31 ticks a row, tempo
  // 32..255), and every order must name a pattern the file has.
  if (out.speed < 1 || out.speed > 31 || out.tempo < 32 || out.tempo > 255) out.steady = false;
  for (uint8_t order : out.orders)
    if (order >= out.patterns.size()) out.steady = false;
  return true;
}

const std::vector<uint8_t>& xm_sync_commands(const XmScan& scan, int pattern, int row) {
  static const std::vector<uint8_t> none;
  if (pattern < 0 || size_t(pattern) >= scan.patterns.size()) return none;
  const auto& rows = scan.patterns[size_t(pattern)];
  if (row < 0 || size_t(row) >= rows.size()) return none;
  return rows[size_t(row)].sync;
}

int xm_pattern_delay(const XmScan& scan, int pattern, int row) {
  if (pattern < 0 || size_t(pattern) >= scan.patterns.size()) return 0;
  const auto& rows = scan.patterns[size_t(pattern)];
  if (row < 0 || size_t(row) >= rows.size()) return 0;
  return rows[size_t(row)].pattern_delay;
}
