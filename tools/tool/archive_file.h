// The data archive: a 14-byte header, 30-byte text directory records, then the entries' data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder/archive_builder.h"
#include "data/archive_format.h"

// An entry to pack: name, kind, data.
using ArchiveItem = archive_builder::Entry;

struct DirectoryRecord {
  std::string name;
  int kind;
  uint32_t length;
  uint32_t offset;
};

// The kind an entry gets from its file name's extension (.pcx picture, .r3d object); throws for others.
int kind_for_name(const std::string& name);
// Throws unless the name fits the 12-byte field and holds no NUL.
void check_entry_name(const std::string& name);

// Checks the names, kinds and sizes, then writes the archive.
std::vector<uint8_t> build_archive(const std::vector<ArchiveItem>& items);
// Reads the directory with the program's decoding, checking besides that every number field
// holds only digits and spaces and that every entry lies inside the archive.
std::vector<DirectoryRecord> read_directory(const std::vector<uint8_t>& archive);
std::vector<uint8_t> entry_data(const std::vector<uint8_t>& archive, const DirectoryRecord& record);
