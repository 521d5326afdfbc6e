#include "data/pcx.h"

#include <string>

#include "data/archive.h"
#include "data/pcx_format.h"

void load_picture(const char* name, uint8_t* destination, uint8_t* palette, int32_t size) {
  const ArchiveEntry entry = find_archive_entry(name, EntryReader::picture);
  check_entry_kind(entry, ENTRY_KIND_PICTURE);

  // Pixel data runs from the end of the PCX header to the end of the entry at most.
  int64_t remaining = int64_t(entry.length) - PCX_HEADER_BYTES;
  if (std::fseek(entry.file, long(entry.offset) + PCX_HEADER_BYTES, SEEK_SET) != 0) remaining = 0;
  const PcxRuns runs = decode_pcx_runs(
      [&]() -> int {
        if (remaining <= 0) return -1;
        --remaining;
        return std::getc(entry.file);
      },
      destination, size);
  if (runs.stop != PcxStop::complete)
    archive_damaged(entry.file, name, "its pixel data ends before " + std::to_string(size) + " pixels");

  // The palette is the last 768 bytes of the entry, 8 bits per component.
  uint8_t colours[PCX_PALETTE_BYTES];
  if (entry.length < PCX_PALETTE_BYTES)
    archive_damaged(entry.file, name, "it is too short to hold a palette");
  if (std::fseek(entry.file, long(entry.offset) + entry.length - PCX_PALETTE_BYTES, SEEK_SET) != 0 ||
      std::fread(colours, 1, PCX_PALETTE_BYTES, entry.file) != PCX_PALETTE_BYTES)
    archive_damaged(entry.file, name, "its palette could not be read");
  for (int i = 0; i < PCX_PALETTE_BYTES; ++i) palette[i] = uint8_t(colours[i] >> 2);
  std::fclose(entry.file);
}
