/*
 * Decodes the text fields of directory records; decode_record_fields does not check them, so its
 * caller must judge the ranges.
 */
#include "data/archive_format.h"

#include <cstring>

// A space adds nothing but keeps its place: "1 2" gives 102.
int64_t decode_decimal(const uint8_t* text, int digits) {
  int64_t value = 0;
  int64_t weight = 1;
  for (int i = digits - 1; i >= 0; --i, weight *= 10)
    if (text[i] != ' ') value += (int64_t(text[i]) - 48) * weight;
  return value;
}

bool is_decimal_text(const uint8_t* text, int digits) {
  for (int i = 0; i < digits; ++i)
    if (text[i] != ' ' && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

size_t record_name_length(const uint8_t* record) {
  const void* nul = std::memchr(record, 0, NAME_BYTES);
  return nul ? size_t(static_cast<const uint8_t*>(nul) - record) : size_t(NAME_BYTES);
}

// The kind is a single character, and a space is not skipped there: it gives 32 - 48 = -16.
RecordFields decode_record_fields(const uint8_t* record) {
  return RecordFields{int32_t(record[RECORD_KIND_OFFSET]) - 48,
                      decode_decimal(record + RECORD_LENGTH_OFFSET, RECORD_FIELD_DIGITS),
                      decode_decimal(record + RECORD_OFFSET_OFFSET, RECORD_FIELD_DIGITS)};
}
