// The private data archive "vastel.dat": header, 30-byte text directory records, entry data.
#pragma once
#include <cstdint>
#include <cstdio>

inline constexpr const char* ARCHIVE_NAME = "vastel.dat";

extern int32_t directory_end;

enum class EntryReader { picture, object };

// Result of a lookup: the archive is open for reading; the reader closes it.
struct ArchiveEntry {
  int32_t kind;
  int32_t length;
  int32_t offset;
  FILE* file;
};

void read_archive_header();
ArchiveEntry find_archive_entry(const char* name, EntryReader reader);
