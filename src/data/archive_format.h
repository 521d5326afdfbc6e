// The archive's layout and its decimal text fields: plain decoding shared by the program's
// reader and the tools, with no file access and no failure handling of its own.
#pragma once
#include <cstddef>
#include <cstdint>

// The kind digit of a directory record.
inline constexpr int ENTRY_KIND_PICTURE = 1;
inline constexpr int ENTRY_KIND_OBJECT = 3;

inline constexpr int DIRECTORY_END_OFFSET = 10;   // the header's 4-character field
inline constexpr int DIRECTORY_END_DIGITS = 4;
inline constexpr int DIRECTORY_START = 14;        // the first record; also the header's size
inline constexpr int RECORD_BYTES = 30;
inline constexpr int NAME_BYTES = 12;
inline constexpr int RECORD_KIND_OFFSET = 13;
inline constexpr int RECORD_LENGTH_OFFSET = 14;
inline constexpr int RECORD_OFFSET_OFFSET = 22;
inline constexpr int RECORD_FIELD_DIGITS = 8;

// A decimal text field, most significant character first: every character but a space adds
// (its code - 48) times its place's weight, whatever the character is.
int64_t decode_decimal(const uint8_t* text, int digits);
// True when every character of the field is a digit or a space.
bool is_decimal_text(const uint8_t* text, int digits);

// The stored name's length: up to the first NUL of the 12-byte field, or all 12 bytes.
size_t record_name_length(const uint8_t* record);

// The kind, length and offset of a whole 30-byte record.
struct RecordFields {
  int32_t kind;
  int64_t length;
  int64_t offset;
};
RecordFields decode_record_fields(const uint8_t* record);
