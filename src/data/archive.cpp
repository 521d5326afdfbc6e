/*
 * Opens the archive, from disk or from a block of memory, and finds entries in it by name.
 * read_archive_header must run first: it sets directory_end, the shared limit at which
 * find_archive_entry stops looking, and with a limit of zero nothing is found. Every lookup opens
 * the archive afresh and hands the open file to the caller inside the ArchiveEntry. A failed open,
 * check or lookup does not come back to the caller: it prints a message and ends the program with
 * status 255.
 */
#include "data/archive.h"

#include <cerrno>
#include <cstring>

#include "base/console.h"
#include "machine/program_end.h"
#include "base/regular_input.h"
#include "base/system.h"
#include "machine/vga.h"

int32_t directory_end;

namespace {

const uint8_t* memory_data = nullptr;
size_t memory_size = 0;
// A flag of its own, so that memory given with a null pointer or no bytes still counts as the
// source.
bool memory_in_use = false;

// The archive, or null when it cannot be opened. One that is there but not a regular file (a
// named pipe, a folder, a device) ends the program as unreadable, without waiting on it.
FILE* open_archive() {
  if (!memory_in_use) {
    FILE* file = nullptr;
    std::string error;
    // An errno of 0 sets a refused non-regular file apart from a failed open, which returns null
    // and is reported as "not found".
    if (!open_regular_input(ARCHIVE_NAME, file, error) && errno == 0) {
      console_print(std::string("\n") + ARCHIVE_NAME + " cannot be read: " + error + "\n");
      end_program(255);
    }
    return file;
  }
  return memory_stream(memory_data, memory_size);
}

FILE* open_archive_or_end() {
  FILE* file = open_archive();
  if (!file) {
    console_print(std::string("\n") + ARCHIVE_NAME + " not found!\n");
    end_program(255);
  }
  return file;
}

// Leaves the file at its end, which does not disturb read_at, as that seeks from the start. The -1
// of a failed seek is below the header's size, so read_archive_header reports it as a short
// header.
int64_t file_size(FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  return std::ftell(file);
}

// Reads count bytes at position; false when the file ends first or the read fails.
bool read_at(FILE* file, int64_t position, uint8_t* out, size_t count) {
  if (std::fseek(file, long(position), SEEK_SET) != 0) return false;
  return std::fread(out, 1, count, file) == count;
}

}  // namespace

void use_archive_memory(const uint8_t* data, size_t size) {
  memory_data = data;
  memory_size = size;
  memory_in_use = true;
}

void use_archive_file() {
  memory_data = nullptr;
  memory_size = 0;
  memory_in_use = false;
}

void archive_damaged(FILE* file, const std::string& name, const std::string& what) {
  if (file) std::fclose(file);
  console_print("\n" + name + " is damaged: " + what + "\n");
  end_program(255);
}

void read_archive_header() {
  FILE* file = open_archive_or_end();
  const int64_t size = file_size(file);
  uint8_t field[DIRECTORY_END_DIGITS];
  if (size < DIRECTORY_END_OFFSET + DIRECTORY_END_DIGITS ||
      !read_at(file, DIRECTORY_END_OFFSET, field, DIRECTORY_END_DIGITS))
    archive_damaged(file, ARCHIVE_NAME, "the header is cut short");
  // "0074" gives 74: there are records at 14 and 44, and the search stops at 74.
  directory_end = int32_t(decode_decimal(field, DIRECTORY_END_DIGITS));
  if (directory_end > size)
    archive_damaged(file, ARCHIVE_NAME,
                    "the directory ends at " + std::to_string(directory_end) +
                        ", beyond the end of the file at " + std::to_string(size));
  std::fclose(file);
}

ArchiveEntry find_archive_entry(const char* name, EntryReader reader) {
  FILE* file = open_archive_or_end();
  const int64_t size = file_size(file);
  const size_t name_length = std::strlen(name);
  int32_t position = DIRECTORY_START;
  for (;; position += RECORD_BYTES) {
    if (position >= directory_end) break;
    uint8_t record[RECORD_BYTES];
    // Only the name is read here; the other 18 bytes wait for a match.
    if (!read_at(file, position, record, NAME_BYTES))
      archive_damaged(file, ARCHIVE_NAME,
                      "the directory record at " + std::to_string(position) + " is cut short");
    // Lengths are compared first, so a stored name that merely begins with the wanted one does not
    // match, and memcmp stays within the 12 bytes. The first match wins.
    if (record_name_length(record) != name_length || std::memcmp(record, name, name_length) != 0) continue;

    if (!read_at(file, position + NAME_BYTES, record + NAME_BYTES, RECORD_BYTES - NAME_BYTES))
      archive_damaged(file, ARCHIVE_NAME,
                      "the directory record at " + std::to_string(position) + " is cut short");
    const RecordFields fields = decode_record_fields(record);
    // The sum is made in 64 bits. Offset 74 with length 100 needs an archive of at least 174
    // bytes.
    if (fields.length < 0 || fields.offset < 0 || fields.offset + fields.length > size)
      archive_damaged(file, name,
                      "its data (offset " + std::to_string(fields.offset) + ", length " +
                          std::to_string(fields.length) + ") lies outside the archive of " +
                          std::to_string(size) + " bytes");
    return ArchiveEntry{fields.kind, int32_t(fields.length), int32_t(fields.offset), file};
  }

  std::fclose(file);
  if (reader == EntryReader::object)
    console_print(" possu: " + std::to_string(position) + " header: " + std::to_string(directory_end) +
                  "\n" + name + " not found!\n");
  else
    console_print(std::string("\n") + name + " not found!\n");
  end_program(255);
}

void check_entry_kind(const ArchiveEntry& entry, int32_t kind) {
  if (entry.kind == kind) return;
  std::fclose(entry.file);
  set_text_mode();
  console_print("\nfile type is: " + std::to_string(entry.kind) + "!");
  end_program(255);
}
