// Fuzzes the archive itself: header, directory lookup and both entry readers on whatever
// directory and fields the input holds.
#include <memory>

#include "data/pcx.h"
#include "render3d/object_mesh.h"
#include "data_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prepare_fuzz_run();
  static auto object = std::make_unique<Object3D>();
  static uint8_t picture[1000];
  static uint8_t palette[768];
  use_archive_memory(data, size);
  run_until_end([] {
    read_archive_header();
    for (const char* name : {"texture.pcx", "long_way.pcx", "moog.r3d"})
      run_until_end([name] {
        ArchiveEntry e = find_archive_entry(name, EntryReader::picture);
        std::fclose(e.file);
      });
    run_until_end([] { load_picture("texture.pcx", picture, palette, int32_t(sizeof picture)); });
    run_until_end([] { load_r3d_object("moog.r3d", *object); });
  });
  use_archive_file();
  return 0;
}
