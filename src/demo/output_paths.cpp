/*
 * Vets output paths before a run in two passes. check_output_path tests each path alone and
 * creates a missing output folder; check_output_paths then gives every path an identity and
 * compares it with the inputs and the other outputs. The order matters: a folder created in the
 * first pass already has an identity of its own in the second. An empty message means success
 * throughout, and the first problem found ends the check.
 */
#include "demo/output_paths.h"

#include <cctype>
#include <filesystem>

#include "base/output_file.h"
#include "base/system.h"

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // can hold for non-ASCII bytes.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The folder a path's file goes into, as the user would read it.
fs::path folder_of(const fs::path& path) {
  const fs::path parent = path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The tests run from the most basic cause to the least, so a missing folder is reported as missing
// and not as unwritable.
std::string folder_problem(const fs::path& folder) {
  std::error_code error;
  if (!fs::exists(folder, error)) return "the folder " + folder.string() + " does not exist";
  if (!fs::is_directory(folder, error)) return folder.string() + " is not a folder";
  if (!can_write(folder.string(), true)) return "the folder " + folder.string() + " is not writable";
  return "";
}

// What a path names: the file itself when it exists, else its folder and the name in it.
struct Place {
  FileIdentity file, folder;
  std::string name;
};

Place place_of(const std::string& path) {
  Place place;
  fs::path p = fs::path(path).lexically_normal();
  // A trailing slash leaves an empty file name: "frames/" becomes "frames", so both spellings get
  // the same place.
  if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();
  place.file = file_identity(p.string());
  place.folder = file_identity(folder_of(p).string());
  place.name = p.filename().string();
  return place;
}

bool same_place(const Place& a, const Place& b) {
  const auto same = [](const FileIdentity& x, const FileIdentity& y) {
    return x.volume == y.volume && x.index == y.index;
  };
  // Two existing files match by volume and index, whatever their names. Two that do not exist yet
  // match when their folders are the same one and their names are equal. One existing and one
  // missing file never match.
  if (a.file.exists && b.file.exists) return same(a.file, b.file);
  return !a.file.exists && !b.file.exists && a.folder.exists && b.folder.exists && same(a.folder, b.folder) &&
         a.name == b.name;
}

}  // namespace

std::string check_output_path(const char* option, const std::string& path, OutputKind kind) {
  if (path.empty()) return "";
  const std::string named = std::string(option) + " " + path + ": ";
  std::error_code error;
  fs::path p = fs::path(path).lexically_normal();
  if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();   // "frames/"
  if (kind == OutputKind::folder) {
    if (fs::is_directory(p, error))
      return can_write(p.string(), true) ? "" : named + "the folder is not writable";
    if (fs::exists(p, error)) return named + "it exists and is not a folder";
    if (const std::string problem = folder_problem(folder_of(p)); !problem.empty()) return named + problem;
    // Creates one level only, since folder_problem has already required the parent. The path did
    // not exist just before, so false means that the creation failed.
    if (!fs::create_directory(p, error)) return named + "cannot create the folder (" + error.message() + ")";
    return "";
  }
  if (fs::is_directory(p, error)) return named + "it is a folder";
  // A path that is written in place needs only to be writable itself; the folder tests below are
  // skipped for it.
  if (output_in_place(p.string())) return can_write(p.string(), false) ? "" : named + "it is not writable";
  if (fs::exists(p, error) && !can_write(p.string(), false)) return named + "the file is not writable";
  fs::path folder = folder_of(p);
  // Climbs to the nearest existing folder: for "a/b/c.mp4" with only "a" present, "a/b" gives way
  // to "a". The tests for "." and for a folder that is its own parent end the climb where
  // folder_of would return the same path for ever.
  if (kind == OutputKind::file_in_new_folder)
    while (!fs::exists(folder, error) && folder != "." && folder.parent_path() != folder) folder = folder_of(folder);
  if (const std::string problem = folder_problem(folder); !problem.empty()) return named + problem;
  return "";
}

std::string check_output_paths(const std::vector<OutputPath>& paths, const std::vector<InputPath>& inputs) {
  for (const OutputPath& p : paths)
    if (std::string message = check_output_path(p.option, *p.path, p.kind); !message.empty()) return message;
  std::vector<Place> places;
  // An empty path still gets a blank Place, which keeps places and paths on the same indexes.
  for (const OutputPath& p : paths) places.push_back(p.path->empty() ? Place{} : place_of(*p.path));
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i].path->empty() || places[i].file.device) continue;
    const std::string named = std::string(paths[i].option) + " " + *paths[i].path;
    for (const InputPath& input : inputs)
      if ((!input.replaced_by || std::string(input.replaced_by) != paths[i].option) &&
          same_place(places[i], place_of(input.path)))
        return named + ": it is " + input.what + " (" + input.path + "); choose another name";
    // Looking only at earlier outputs compares each pair once and names the earlier option first
    // in the message.
    for (size_t j = 0; j < i; ++j)
      if (!paths[j].path->empty() && !(paths[i].kind == OutputKind::folder && paths[j].kind == OutputKind::folder) &&
          same_place(places[i], places[j]))
        return std::string(paths[j].option) + " " + *paths[j].path + " and " + named + " are the same file";
  }
  return "";
}

bool has_extension(const std::string& path, const std::vector<std::string>& extensions) {
  // Only the last extension counts, with its dot: "a/CLIP.MP4" gives ".mp4" and "x.tar.gz" gives
  // ".gz".
  const std::string extension = lower(fs::path(path).extension().string());
  for (const std::string& e : extensions)
    if (extension == lower(e)) return true;
  return false;
}
