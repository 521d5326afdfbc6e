// The built-in archive and song, written by `retrace-tool assets DIR`.
#include "content/content.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/files.h"
#include "tool/pcx_file.h"

std::vector<uint8_t> make_archive() {
  std::vector<ArchiveItem> items;
  for (const NamedPicture& p : make_pictures()) items.push_back({p.name, ENTRY_KIND_PICTURE, encode_pcx(p.image)});
  for (const NamedMesh& m : make_meshes()) items.push_back({m.name, ENTRY_KIND_OBJECT, encode_r3d(m.mesh)});
  return build_archive(items);
}

void command_assets(const std::string& dir, bool replace) {
  const OutputFolder folder(dir);
  const char* const names[] = {"vastel.dat", "vastsong.xm"};
  if (!replace) {
    std::vector<std::string> existing;
    for (const char* name : names)
      if (folder.has(name)) existing.push_back(name);
    if (!existing.empty()) throw ToolError(already_exist_message(folder, existing) + "; nothing was written");
  }
  folder.write(names[0], make_archive(), replace);
  folder.write(names[1], xm::write_module(make_song()), replace);
}
