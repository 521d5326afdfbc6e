// The built-in archive and song, written by `retrace-tool assets DIR`.
#include <filesystem>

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

void command_assets(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (!std::filesystem::is_directory(dir, error)) throw ToolError("cannot create the folder " + dir);
  const std::filesystem::path base(dir);
  // Written under temporary names and renamed, so that an interrupted run leaves no half file.
  auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
    const std::string final_path = (base / name).string(), temp_path = final_path + ".part";
    write_file_bytes(temp_path, bytes);
    std::filesystem::rename(temp_path, final_path, error);
    if (error) throw ToolError("cannot rename " + temp_path + " to " + final_path);
  };
  write("vastel.dat", make_archive());
  write("vastsong.xm", xm::write_module(make_song()));
}
