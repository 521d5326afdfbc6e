/*
 * Builds and reads archives held in memory: a header, a directory of fixed-size records, then the
 * entries' data. Building checks names, kinds and total size before the builder gets the items.
 * Reading checks the directory's bounds and each record's number fields before decoding them, and
 * the resulting records are what entry_data uses to copy an entry out. Bad input ends in a
 * ToolError.
 */
#include "tool/archive_file.h"

#include <cctype>

#include "tool/error.h"
#include "base/quoted.h"

namespace {

constexpr size_t HEADER_SIZE = DIRECTORY_START;
constexpr size_t RECORD_SIZE = RECORD_BYTES;
// The division rounds down, so header and full directory together end at 9999 at most, the largest
// four-digit number.
constexpr size_t MAX_RECORDS = (9999 - HEADER_SIZE) / RECORD_SIZE;

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 may have; hence the
  // cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The program decodes any byte of a number field; the tools accept only digits and spaces.
void check_decimal(const uint8_t* field, int width, const std::string& what) {
  if (!is_decimal_text(field, width)) throw ToolError("damaged archive: " + what + " is not a decimal number");
}

}  // namespace

int kind_for_name(const std::string& name) {
  const std::string l = lower(name);
  // The name must be longer than the extension: "A.PCX" is a picture, while ".pcx" alone is
  // refused.
  auto ends = [&](const char* ext) { return l.size() > 4 && l.compare(l.size() - 4, 4, ext) == 0; };
  if (ends(".pcx")) return ENTRY_KIND_PICTURE;
  if (ends(".r3d")) return ENTRY_KIND_OBJECT;
  throw ToolError(::quoted(name) + ": unknown kind (only .pcx and .r3d files go into an archive)");
}

void check_entry_name(const std::string& name) {
  if (name.empty()) throw ToolError("an entry name cannot be empty");
  // size() counts bytes, so a letter that takes two bytes in UTF-8 uses up two of the places.
  if (name.size() > size_t(NAME_BYTES))
    throw ToolError(::quoted(name) + ": entry names are at most 12 characters (this one has " +
                    std::to_string(name.size()) + ")");
  if (name.find('\0') != std::string::npos) throw ToolError("an entry name cannot hold a NUL byte");
}

std::vector<uint8_t> build_archive(const std::vector<ArchiveItem>& items) {
  if (items.size() > MAX_RECORDS)
    throw ToolError("an archive holds at most " + std::to_string(MAX_RECORDS) + " entries");
  // The first entry's data starts right after the directory, whose size depends on the number of
  // items.
  uint64_t offset = HEADER_SIZE + RECORD_SIZE * items.size();
  for (const ArchiveItem& item : items) {
    check_entry_name(item.name);
    if (item.kind < 0 || item.kind > 9) throw ToolError("entry kind must be one digit");
    // Tests where the entry ends: from offset 99999990, 9 bytes still fit and 10 are refused.
    if (offset + item.data.size() > 99999999) throw ToolError("archive too large for 8-digit offsets");
    offset += item.data.size();
  }
  return archive_builder::build(items);
}

std::vector<DirectoryRecord> read_directory(const std::vector<uint8_t>& archive) {
  // Must come first, since the directory end field is read from inside the header.
  if (archive.size() < HEADER_SIZE) throw ToolError("damaged archive: shorter than its 14-byte header");
  const uint8_t* directory_end_field = archive.data() + DIRECTORY_END_OFFSET;
  check_decimal(directory_end_field, DIRECTORY_END_DIGITS, "the directory end");
  const uint32_t directory_end = uint32_t(decode_decimal(directory_end_field, DIRECTORY_END_DIGITS));
  if (directory_end < HEADER_SIZE) throw ToolError("damaged archive: directory end below 14");
  // Keeps the record loop below within the archive's bytes.
  if (directory_end > archive.size()) throw ToolError("damaged archive: directory ends beyond the file");
  std::vector<DirectoryRecord> records;
  // A rest shorter than one record is ignored, and a directory end of 14 gives an empty list.
  for (size_t position = HEADER_SIZE; position + RECORD_SIZE <= directory_end; position += RECORD_SIZE) {
    const uint8_t* r = archive.data() + position;
    DirectoryRecord record;
    record.name.assign(reinterpret_cast<const char*>(r), record_name_length(r));
    const std::string which = "entry " + std::to_string(records.size()) + " (" + ::quoted(record.name) + ")";
    check_decimal(r + RECORD_LENGTH_OFFSET, RECORD_FIELD_DIGITS, "the length of " + which);
    check_decimal(r + RECORD_OFFSET_OFFSET, RECORD_FIELD_DIGITS, "the offset of " + which);
    const RecordFields fields = decode_record_fields(r);
    record.kind = fields.kind;
    record.length = uint32_t(fields.length);
    record.offset = uint32_t(fields.offset);
    // Added in 64 bits so the sum cannot wrap; an entry may end exactly at the end of the file.
    if (uint64_t(record.offset) + record.length > archive.size())
      throw ToolError("damaged archive: " + which + " lies beyond the end of the file");
    records.push_back(record);
  }
  return records;
}

std::vector<uint8_t> entry_data(const std::vector<uint8_t>& archive, const DirectoryRecord& record) {
  // Checked again because the record may come from a different archive than the one passed, and
  // iterators past the end would be undefined.
  if (uint64_t(record.offset) + record.length > archive.size())
    throw ToolError("damaged archive: " + ::quoted(record.name) + " lies beyond the end of the file");
  return {archive.begin() + record.offset, archive.begin() + record.offset + record.length};
}
