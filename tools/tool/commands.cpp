/*
 * Packs a folder into an archive, lists or unpacks an archive, and converts PCX to PNG, PNG to PCX
 * and OBJ to R3D. Pack, png2pcx and obj2r3d do their checks and conversions in memory and open the
 * output file last, so an earlier failure leaves that file untouched. Extract records the
 * directory order in a text file beside the entries, and pack reads it back, so the order survives
 * a round trip. The commands share no state: byte vectors, directory records and name lists carry
 * the data from step to step.
 */
#include "tool/commands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <set>
#include <sstream>

#include "content/content.h"
#include "base/quoted.h"
#include "tool/archive_file.h"
#include "tool/error.h"
#include "tool/files.h"
#include "tool/mesh.h"
#include "tool/palette_map.h"
#include "tool/pcx_file.h"
#include "tool/png_file.h"

namespace fs = std::filesystem;

namespace {

// Names come back in file order with blanks cut from both ends, and blank lines are skipped: a
// line of two spaces, a.pcx and a carriage return gives a.pcx. Blanks inside a name stay.
std::vector<std::string> read_order_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ToolError("cannot open " + ::quoted(path));
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    names.push_back(line.substr(start));
  }
  return names;
}

// Why an entry name cannot be a file name of its own inside the folder, or nullptr when it can.
// Names that begin or end with a space are refused too: the order file could not give them back.
const char* file_name_problem(const std::string& name) {
  if (name.empty()) return "it is empty";
  if (name == "." || name == "..") return "it names a folder";
  for (const char c : name) {
    if (c == '/' || c == '\\') return "it holds a slash or backslash";
    // Without the cast, a byte such as 0xE9 would be negative where char is signed and count as a
    // control byte. A newline is refused here as well; it would split the name over two lines of
    // the order file.
    if ((unsigned char)c < 0x20 || c == 0x7f) return "it holds a control byte";
  }
  if (name.front() == ' ' || name.back() == ' ') return "it begins or ends with a space";
  return nullptr;
}

// Other kinds give nullptr, which the caller must test before building a string from it.
const char* kind_name(int kind) {
  return kind == ENTRY_KIND_PICTURE ? "picture" : kind == ENTRY_KIND_OBJECT ? "object" : nullptr;
}

// The radius of the smallest sphere about the origin that holds every vertex.
double radius_of(const std::vector<MeshVertex>& vertices) {
  double r2 = 0;
  // The products are taken in double because int32_t would overflow: a vertex at 30000, 30000,
  // 30000 has a squared length of 2,700,000,000, above 2,147,483,647.
  for (const MeshVertex& v : vertices) r2 = std::max(r2, double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  return std::sqrt(r2);
}

// The same for an OBJ text's vertex lines, before any rounding.
double obj_radius(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  double r2 = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    double x, y, z;
    // The tag must be exactly v, so vt and vn lines do not count. A v line without three numbers
    // is passed over here; parse_obj reads the same text later and rejects it with its line
    // number.
    if (words >> tag && tag == "v" && words >> x >> y >> z) r2 = std::max(r2, x * x + y * y + z * z);
  }
  return std::sqrt(r2);
}

}  // namespace

void command_pack(const std::string& dir, const std::string& out, const std::string& order_file, bool partial,
                  std::ostream* messages) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) throw ToolError(::quoted(dir) + " is not a folder");
  // The order file extract writes is no entry; it gives the order when --order does not.
  std::string order_path = order_file;
  // The current name is tried first, and the old one only if order_path is still empty, so a
  // folder with both uses the current one. An order file given by the caller skips both.
  for (const char* name : {ORDER_FILE_NAME, OLD_ORDER_FILE_NAME})
    if (order_path.empty() && fs::is_regular_file(fs::path(dir) / name, error))
      order_path = (fs::path(dir) / name).string();
  std::vector<std::string> found;
  fs::directory_iterator entries(dir, error);
  if (error) throw ToolError("cannot read the folder " + ::quoted(dir));
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // Both order file names are left out even when the order comes from elsewhere; otherwise
    // kind_for_name would have to judge their .txt extension and refuse the folder.
    if (!entry.is_regular_file(error) || name == ORDER_FILE_NAME || name == OLD_ORDER_FILE_NAME) continue;
    found.push_back(name);
  }
  // The binary searches below need a sorted list. Sorting also makes the default order independent
  // of how the file system happens to list the folder.
  std::sort(found.begin(), found.end());
  // Both calls are made for their exceptions alone, so a bad name stops the run before any entry's
  // data is read.
  for (const std::string& name : found) {
    check_entry_name(name);
    kind_for_name(name);
  }
  // An archive without every entry the program reads stops the run at the first one missing:
  // said here, where the folder can still be completed.
  std::vector<std::string> missing;
  for (const std::string& name : program_entry_names())
    if (!std::binary_search(found.begin(), found.end(), name)) missing.push_back(name);
  if (!missing.empty()) {
    std::string list;
    // At most four names are spelled out: with six missing, the list shows four and ends in "and 2
    // more".
    for (size_t i = 0; i < missing.size() && i < 4; ++i) list += (i ? ", " : "") + missing[i];
    if (missing.size() > 4) list += " and " + std::to_string(missing.size() - 4) + " more";
    const std::string what = ::quoted(dir) + " lacks " + std::to_string(missing.size()) + " of the " +
                             std::to_string(program_entry_names().size()) + " entries retrace reads (" + list + ")";
    if (!partial) throw ToolError(what + "; nothing was written (--partial packs it anyway)");
    if (messages) *messages << "retrace-tool: warning: " << what << ": retrace stops where it needs one\n";
  }
  std::vector<std::string> order;
  if (!order_path.empty()) {
    std::set<std::string> seen;
    for (const std::string& name : read_order_file(order_path)) {
      // A listed name must be among the files found, which also rules out subfolders and the order
      // files themselves. A repeated name is refused, since it would put the same entry in the
      // archive twice.
      if (!std::binary_search(found.begin(), found.end(), name))
        throw ToolError(::quoted(name) + " of " + ::quoted(order_path) + " is not in " + ::quoted(dir));
      if (!seen.insert(name).second) throw ToolError(::quoted(name) + " is named twice in " + ::quoted(order_path));
      order.push_back(name);
    }
    // Files the order file does not mention follow the listed ones in sorted order, so a file
    // added after an extract is still packed.
    for (const std::string& name : found)
      if (!seen.count(name)) order.push_back(name);
  } else {
    order = found;
  }
  std::vector<ArchiveItem> items;
  for (const std::string& name : order) {
    // The kind is worked out again from the name; this cannot fail now, as every name passed the
    // same call above.
    items.push_back({name, kind_for_name(name), read_file_bytes((fs::path(dir) / name).string())});
    if (items.back().kind == ENTRY_KIND_PICTURE) check_pcx_entry(name, items.back().data);
  }
  write_file_bytes(out, build_archive(items));
}

void command_list(const std::string& archive, std::ostream& out) {
  const std::vector<DirectoryRecord> records = read_directory(read_file_bytes(archive));
  out << std::left << std::setw(14) << "name" << std::setw(9) << "kind" << std::right << std::setw(10)
      << "length" << std::setw(10) << "offset" << '\n';
  for (const DirectoryRecord& r : records) {
    // A kind without a name is shown by its number, for example "kind 7".
    const char* kind = kind_name(r.kind);
    out << std::left << std::setw(14) << r.name << std::setw(9) << (kind ? std::string(kind) : "kind " + std::to_string(r.kind))
        << std::right << std::setw(10) << r.length << std::setw(10) << r.offset << '\n';
  }
}

void command_extract(const std::string& archive, const std::string& dir, const std::vector<std::string>& names,
                     bool replace) {
  const std::vector<uint8_t> bytes = read_file_bytes(archive);
  const std::vector<DirectoryRecord> records = read_directory(bytes);
  // With no names given this loop does nothing, and the selection below then takes every entry.
  for (const std::string& name : names) {
    const bool present = std::any_of(records.begin(), records.end(), [&](const DirectoryRecord& r) { return r.name == name; });
    if (!present) throw ToolError(::quoted(name) + " is not in " + ::quoted(archive));
  }
  // Every entry to write is checked before anything is written.
  std::vector<const DirectoryRecord*> chosen;
  // Entries are chosen in directory order, whatever the order of the names asked for. The chosen
  // pointers point into records, which must therefore stay unchanged until the last write.
  std::set<std::string> seen;
  for (size_t i = 0; i < records.size(); ++i) {
    const DirectoryRecord& r = records[i];
    if (!names.empty() && std::find(names.begin(), names.end(), r.name) == names.end()) continue;
    if (!seen.insert(r.name).second) continue;   // the program, too, sees only the first of a name
    if (const char* problem = file_name_problem(r.name))
      throw ToolError("entry " + std::to_string(i) + " of " + ::quoted(archive) + ", " + ::quoted(r.name) +
                      ", cannot be a file name (" + problem + "); nothing was written");
    chosen.push_back(&r);
  }
  // Constructing this creates the folder if it is missing, so it comes after the name checks: a
  // refused archive leaves no new folder behind.
  const OutputFolder folder(dir);
  if (!replace) {
    // Collecting every clash first lets one message cover them all and stops the run before the
    // first write. The order file counts as a clash too.
    std::vector<std::string> existing;
    for (const DirectoryRecord* r : chosen)
      if (folder.has(r->name)) existing.push_back(r->name);
    if (folder.has(ORDER_FILE_NAME)) existing.push_back(ORDER_FILE_NAME);
    if (!existing.empty()) throw ToolError(already_exist_message(folder, existing) + "; nothing was written");
  }
  std::string order;
  for (const DirectoryRecord* r : chosen) {
    // The replace flag is passed on, so a file that appears after the check above is still refused
    // by the write itself.
    folder.write(r->name, entry_data(bytes, *r), replace);
    order += r->name + "\n";
  }
  // Lists just the entries chosen in this run, one a line, and is written once all of them are in
  // place.
  folder.write(ORDER_FILE_NAME, std::vector<uint8_t>(order.begin(), order.end()), replace);
}

void command_pcx2png(const std::string& in, const std::string& out, int width, int height) {
  // Zero or less means not given: 640 with 0 is refused, while 0 with 0 goes on to decode_pcx as
  // it is.
  if ((width > 0) != (height > 0)) throw ToolError("give both --width and --height, or neither");
  IndexedImage image = decode_pcx(read_file_bytes(in), width, height);
  write_png_indexed(out, image);
}

void command_png2pcx(const std::string& in, const std::string& out, const std::string& palette_file) {
  PngImage png = read_png(in);
  IndexedImage image;
  // A paletted PNG keeps its own indices and palette, and palette_file is then not read.
  if (png.paletted) {
    image = png.indexed;
  } else {
    if (palette_file.empty())
      throw ToolError(::quoted(in) + " is a true-colour picture: give --palette FILE.pcx to map it onto a palette");
    // Only the palette of this picture is used; its size and pixels play no part. The palette must
    // be set in image before map_to_palette, which matches the colours against it.
    const IndexedImage reference = decode_pcx(read_file_bytes(palette_file));
    image.width = png.width;
    image.height = png.height;
    image.palette = reference.palette;
    image.pixels = map_to_palette(png.rgb, image.palette);
  }
  write_file_bytes(out, encode_pcx(image));
}

void command_obj2r3d(const std::string& in, const std::string& out, double scale, std::ostream& messages) {
  const std::vector<uint8_t> bytes = read_file_bytes(in);
  const std::string text(bytes.begin(), bytes.end());
  std::ostringstream fitted;
  if (scale <= 0) {
    // Fitted to the size of the built-in mesh the output replaces, which its scenes are framed
    // for; any other name gets the moog's size, and the summary says so.
    const std::vector<NamedMesh> meshes = make_meshes();
    const std::string out_name = fs::path(out).filename().string();
    const auto replaced = std::find_if(meshes.begin(), meshes.end(), [&](const NamedMesh& m) { return m.name == out_name; });
    const NamedMesh& model = replaced != meshes.end() ? *replaced : meshes.front();
    const double target = std::round(radius_of(model.mesh.vertices));
    const double radius = obj_radius(text);
    if (radius > 0) {
      // With a target of 100 and an OBJ radius of 2.5 the factor is 40. The radius is measured
      // from the origin, so a model that lies off-centre is fitted by its farthest vertex, not by
      // its own extent.
      scale = target / radius;
      fitted << ", scaled by " << std::setprecision(6) << scale << " to a radius of " << target << ", "
             << model.name << "'s";
      if (replaced == meshes.end()) {
        fitted << " (" << ::quoted(out_name) << " replaces none of";
        for (const NamedMesh& m : meshes) fitted << ' ' << m.name;
        fitted << "; --scale sets the factor)";
      }
    } else {
      // No vertices, or all of them at the origin, would mean a division by zero; parse_obj and
      // the checks below then deal with the mesh unscaled.
      scale = 1;
    }
  }
  std::string warnings;
  Mesh mesh = parse_obj(text, ObjOptions{scale}, &warnings);
  if (mesh.vertices.empty()) throw ToolError(::quoted(in) + " has no vertices");
  if (mesh.faces.empty()) throw ToolError(::quoted(in) + " has no faces");
  if (!warnings.empty()) messages << "retrace-tool: warning: " << warnings << '\n';
  write_file_bytes(out, encode_r3d(mesh));
  messages << out << ": " << mesh.vertices.size() << " vertices, " << mesh.faces.size() << " faces" << fitted.str()
           << '\n';
}
