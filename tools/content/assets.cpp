// The built-in archive and song, written by `retrace-tool assets DIR`.
#include "content/content.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/files.h"
#include "tool/pcx_file.h"

// Packs the generated pictures and meshes into one archive and writes it, with the song, into a
// folder. Pictures go in first, then meshes; program_entry_names() spells out that order by hand,
// so a change to the content must be matched there. command_assets looks for existing files before
// it generates or writes either one.
std::vector<uint8_t> make_archive() {
  std::vector<ArchiveItem> items;
  for (const NamedPicture& p : make_pictures()) items.push_back({p.name, ENTRY_KIND_PICTURE, encode_pcx(p.image)});
  for (const NamedMesh& m : make_meshes()) items.push_back({m.name, ENTRY_KIND_OBJECT, encode_r3d(m.mesh)});
  return build_archive(items);
}

const std::vector<std::string>& program_entry_names() {
  static const std::vector<std::string> names{
      "vastela.pcx", "long_way.pcx", "2nd.pcx",    "no_entry.pcx", "minne.pcx",   "neljas.pcx",  "sanotaan.pcx",
      "6th.pcx",     "one_step.pcx", "kirune.pcx", "dolpha.pcx",   "brenta.pcx",  "sakom.pcx",   "greets.pcx",
      "vasttitl.pcx", "varko.pcx",   "ostava.pcx", "ostava2.pcx",  "4acidr.pcx",  "f1.pcx",      "title.pcx",
      "tausta.pcx",  "kerrokst.pcx", "zoom_1.pcx", "zoom_2.pcx",   "zoom_3.pcx",  "texture.pcx", "texture1.pcx",
      "moog.r3d",    "torvake.r3d",  "palikka.r3d", "spike.r3d"};
  return names;
}

void command_assets(const std::string& dir, bool replace) {
  const OutputFolder folder(dir);
  const char* const names[] = {"vastel.dat", "vastsong.xm"};
  // Both names are tested before the first write, so one existing file blocks the pair and the
  // message can list both.
  if (!replace) {
    std::vector<std::string> existing;
    for (const char* name : names)
      if (folder.has(name)) existing.push_back(name);
    if (!existing.empty()) throw ToolError(already_exist_message(folder, existing) + "; nothing was written");
  }
  folder.write(names[0], make_archive(), replace);
  folder.write(names[1], xm::write_module(make_song()), replace);
}
