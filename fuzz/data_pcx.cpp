// Fuzzes the PCX decoder: the first three bytes give the picture's size (0 to 65536), the rest
// is the entry's data inside a well-formed archive.
#include <vector>

#include "data/pcx.h"
#include "data_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  prepare_fuzz_run();
  const int32_t pixels = int32_t((data[0] | data[1] << 8 | data[2] << 16) % 65537);
  const std::vector<uint8_t> archive =
      archive_builder::build({{"fuzz.pcx", ENTRY_KIND_PICTURE, std::vector<uint8_t>(data + 3, data + size)}});
  use_archive_memory(archive.data(), archive.size());
  // Exactly the stated size, so that a write past it is caught.
  std::vector<uint8_t> destination(static_cast<size_t>(pixels));
  std::vector<uint8_t> palette(768);
  run_until_end([&] {
    read_archive_header();
    load_picture("fuzz.pcx", destination.data(), palette.data(), pixels);
  });
  use_archive_file();
  return 0;
}
