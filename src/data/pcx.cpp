#include "data/pcx.h"

#include <string>

#include "data/archive.h"
#include "display/console.h"
#include "display/program_end.h"
#include "display/vga.h"

namespace {

constexpr int PCX_HEADER_BYTES = 128;
constexpr int PCX_PALETTE_BYTES = 768;

}  // namespace

void load_picture(const char* name, uint8_t* destination, uint8_t* palette, int32_t size) {
  const ArchiveEntry entry = find_archive_entry(name, EntryReader::picture);
  if (entry.kind != 1) {
    std::fclose(entry.file);
    set_text_mode();
    console_print("\nfile type is: " + std::to_string(entry.kind) + "!");
    end_program(255);
  }

  // Pixel data runs from the end of the PCX header to the end of the entry at most.
  int64_t remaining = int64_t(entry.length) - PCX_HEADER_BYTES;
  if (std::fseek(entry.file, long(entry.offset) + PCX_HEADER_BYTES, SEEK_SET) != 0) remaining = 0;
  auto next_byte = [&]() -> uint8_t {
    const int c = remaining > 0 ? std::getc(entry.file) : EOF;
    if (c == EOF)
      archive_damaged(entry.file, name,
                      "its pixel data ends before " + std::to_string(size) + " pixels");
    --remaining;
    return uint8_t(c);
  };

  int32_t n = 0;
  while (n < size) {
    const uint8_t b = next_byte();
    if ((b & 0xC0) == 0xC0) {
      // A run: count in the low six bits, then the value; copies past size are dropped.
      int32_t count = b & 0x3F;
      const uint8_t value = next_byte();
      if (count > size - n) count = size - n;
      for (int32_t i = 0; i < count; ++i) destination[n++] = value;
    } else {
      destination[n++] = b;
    }
  }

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
