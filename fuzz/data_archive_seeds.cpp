// Writes the archive fuzzer's seeds: small archives, well-formed and damaged.
#include <string>

#include "builder/archive_builder.h"

using namespace archive_builder;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  const std::vector<uint8_t> picture = pcx(rle(std::vector<uint8_t>(1000, 200)), {255, 128, 4});
  const std::vector<uint8_t> mesh = r3d({{0, 0, 0, 1, 2}, {10, 0, 0, 3, 4}, {0, 10, 0, 5, 6}}, {{0, 1, 2}});
  std::vector<uint8_t> full = build({
      {"long_way.pcx", ENTRY_KIND_PICTURE, picture},
      {"texture1.pcx", ENTRY_KIND_PICTURE, picture},
      {"texture.pcx", ENTRY_KIND_PICTURE, picture},
      {"moog.r3d", ENTRY_KIND_OBJECT, mesh},
  });
  write_seed(dir, "full", full);
  write_seed(dir, "empty", build({}));
  // Each entry's data fits the kind it states, so the only mismatch is between the name a loader
  // asks for and the kind it finds.
  write_seed(dir, "wrong_kinds", build({{"texture.pcx", ENTRY_KIND_OBJECT, mesh}, {"moog.r3d", ENTRY_KIND_PICTURE, picture}}));
  // Edited as a copy, because full is still needed whole for the cut seed below.
  std::vector<uint8_t> spaced = full;
  put_text(spaced, 10, " 134");
  put_text(spaced, record_position(2) + 14, "    1" + zero_padded(long(picture.size()) % 1000, 3));
  write_seed(dir, "spaced", spaced);
  std::vector<uint8_t> cut = full;
  // The directory still describes the full length. full must exceed 100 bytes, or the unsigned
  // subtraction wraps.
  cut.resize(full.size() - 100);
  write_seed(dir, "cut", cut);
  return 0;
}
