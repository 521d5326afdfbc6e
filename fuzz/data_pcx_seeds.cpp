// Writes the PCX fuzzer's seeds: a size prefix and a picture entry.
#include <string>

#include "builder/archive_builder.h"

using namespace archive_builder;

// The fuzzer reads a 3-byte picture size first, then the entry.
static void write(const std::string& dir, const std::string& name, int32_t size, const std::vector<uint8_t>& entry) {
  std::vector<uint8_t> bytes = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16)};
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  write_seed(dir, name, bytes);
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  std::vector<uint8_t> gradient(6000);
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = uint8_t(i / 30);
  std::vector<uint8_t> colours(768);
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = uint8_t(i);
  write(dir, "strip", 6000, pcx(rle(gradient), colours));
  write(dir, "runs", 100, pcx({0xC0, 1, 0xC1, 0xC1, 0xFF, 7, 0xFF, 8, 3}, colours));
  write(dir, "more_than_size", 4, pcx({1, 2, 3, 4, 5, 6, 7, 8}, {}));
  write(dir, "truncated", 50, std::vector<uint8_t>(140, 0));
  return 0;
}
