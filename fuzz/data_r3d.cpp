// Fuzzes the R3D reader and the normals: the input is the entry's data inside a well-formed
// archive.
#include <memory>
#include <vector>

#include "render3d/object_mesh.h"
#include "data_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_run();
  static auto object = std::make_unique<Object3D>();
  const std::vector<uint8_t> archive =
      archive_builder::build({{"fuzz.r3d", ENTRY_KIND_OBJECT, std::vector<uint8_t>(data, data + size)}});
  use_archive_memory(archive.data(), archive.size());
  run_until_end([] {
    read_archive_header();
    load_r3d_object("fuzz.r3d", *object);
  });
  use_archive_file();
  return 0;
}
