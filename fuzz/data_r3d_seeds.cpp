// Writes the R3D fuzzer's seeds: small meshes.
#include <string>

#include "builder/archive_builder.h"

using namespace archive_builder;

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  write_seed(dir, "empty", r3d({}, {}));
  write_seed(dir, "tetrahedron",
        r3d({{0, -50, 0, 64, 1}, {-50, 40, -30, 1, 128}, {50, 40, -30, 128, 128}, {0, 40, 60, 0, 255}},
            {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}}));
  // The first face's corners lie on one line and the second's are a single point, so both cross
  // products are zero and give no normal direction.
  write_seed(dir, "collinear", r3d({{0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 2, 2, 0, 0}}, {{0, 1, 2}, {2, 2, 2}}));
  // Corner differences reach 65535, too wide for 16 bits.
  write_seed(dir, "extremes", r3d({{-32768, 32767, -32768, -1, 0x7FFFFFFF}, {32767, -32768, 32767, 0, 0}}, {{0, 1, 1}}));
  return 0;
}
