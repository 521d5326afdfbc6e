// The private data archive "vastel.dat": header, 30-byte text directory records, entry data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/archive_format.h"

inline constexpr const char* ARCHIVE_NAME = "vastel.dat";

extern int32_t directory_end;

enum class EntryReader { picture, object };

// Result of a lookup: the archive is open for reading; the reader closes it.
// offset and length are checked to lie inside the archive file.
struct ArchiveEntry {
  int32_t kind;
  int32_t length;
  int32_t offset;
  FILE* file;
};

void read_archive_header();
ArchiveEntry find_archive_entry(const char* name, EntryReader reader);
// Ends the program unless the entry is of the reader's kind (ENTRY_KIND_PICTURE or
// ENTRY_KIND_OBJECT): closes the archive, switches to text mode, prints "\nfile type is: <kind>!".
void check_entry_kind(const ArchiveEntry& entry, int32_t kind);

// Makes every later open of the archive read this memory instead of the file (tests, fuzzing).
// The memory must stay valid while it is in use; use_archive_file() returns to the file.
void use_archive_memory(const uint8_t* data, size_t size);
void use_archive_file();

// Ends the program for a damaged archive or entry: closes file (if any), prints
// "\n<name> is damaged: <what>\n" and ends with status 255.
[[noreturn]] void archive_damaged(FILE* file, const std::string& name, const std::string& what);
