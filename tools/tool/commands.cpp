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
#include "tool/archive_file.h"
#include "tool/error.h"
#include "tool/files.h"
#include "tool/mesh.h"
#include "tool/pcx_file.h"
#include "tool/png_file.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> read_order_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw ToolError("cannot open " + path);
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

const char* kind_name(int kind) {
  return kind == ENTRY_KIND_PICTURE ? "picture" : kind == ENTRY_KIND_OBJECT ? "object" : nullptr;
}

// The radius of the smallest sphere about the origin that holds every vertex.
double radius_of(const std::vector<MeshVertex>& vertices) {
  double r2 = 0;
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
    if (words >> tag && tag == "v" && words >> x >> y >> z) r2 = std::max(r2, x * x + y * y + z * z);
  }
  return std::sqrt(r2);
}

}  // namespace

void command_pack(const std::string& dir, const std::string& out, const std::string& order_file) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) throw ToolError(dir + " is not a folder");
  // The order file extract writes is no entry; it gives the order when --order does not.
  std::string order_path = order_file;
  if (order_path.empty() && fs::is_regular_file(fs::path(dir) / ORDER_FILE_NAME, error))
    order_path = (fs::path(dir) / ORDER_FILE_NAME).string();
  std::vector<std::string> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().filename() == ORDER_FILE_NAME) continue;
    found.push_back(entry.path().filename().string());
  }
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) {
    check_entry_name(name);
    kind_for_name(name);
  }
  std::vector<std::string> order;
  if (!order_path.empty()) {
    std::set<std::string> seen;
    for (const std::string& name : read_order_file(order_path)) {
      if (!std::binary_search(found.begin(), found.end(), name))
        throw ToolError("\"" + name + "\" of " + order_path + " is not in " + dir);
      if (!seen.insert(name).second) throw ToolError("\"" + name + "\" is named twice in " + order_path);
      order.push_back(name);
    }
    for (const std::string& name : found)
      if (!seen.count(name)) order.push_back(name);
  } else {
    order = found;
  }
  std::vector<ArchiveItem> items;
  for (const std::string& name : order) {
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
    const char* kind = kind_name(r.kind);
    out << std::left << std::setw(14) << r.name << std::setw(9) << (kind ? std::string(kind) : "kind " + std::to_string(r.kind))
        << std::right << std::setw(10) << r.length << std::setw(10) << r.offset << '\n';
  }
}

void command_extract(const std::string& archive, const std::string& dir, const std::vector<std::string>& names) {
  const std::vector<uint8_t> bytes = read_file_bytes(archive);
  const std::vector<DirectoryRecord> records = read_directory(bytes);
  for (const std::string& name : names) {
    const bool present = std::any_of(records.begin(), records.end(), [&](const DirectoryRecord& r) { return r.name == name; });
    if (!present) throw ToolError("\"" + name + "\" is not in " + archive);
  }
  std::error_code error;
  fs::create_directories(dir, error);
  if (!fs::is_directory(dir, error)) throw ToolError("cannot create the folder " + dir);
  std::set<std::string> written;
  std::string order;
  for (const DirectoryRecord& r : records) {
    if (!names.empty() && std::find(names.begin(), names.end(), r.name) == names.end()) continue;
    if (!written.insert(r.name).second) continue;   // the program, too, sees only the first of a name
    if (r.name.empty() || r.name == "." || r.name == ".." || r.name.find('/') != std::string::npos ||
        r.name.find('\\') != std::string::npos)
      throw ToolError("damaged archive: \"" + r.name + "\" is not a usable file name");
    write_file_bytes((fs::path(dir) / r.name).string(), entry_data(bytes, r));
    order += r.name + "\n";
  }
  write_file_bytes((fs::path(dir) / ORDER_FILE_NAME).string(), std::vector<uint8_t>(order.begin(), order.end()));
}

void command_pcx2png(const std::string& in, const std::string& out, int width, int height) {
  if ((width > 0) != (height > 0)) throw ToolError("give both --width and --height, or neither");
  IndexedImage image = decode_pcx(read_file_bytes(in), width, height);
  write_png_indexed(out, image);
}

void command_png2pcx(const std::string& in, const std::string& out, const std::string& palette_file) {
  PngImage png = read_png(in);
  IndexedImage image;
  if (png.paletted) {
    image = png.indexed;
  } else {
    if (palette_file.empty())
      throw ToolError(in + " is a true-colour picture: give --palette FILE.pcx to map it onto a palette");
    const IndexedImage reference = decode_pcx(read_file_bytes(palette_file));
    image = IndexedImage(png.width, png.height);
    image.palette = reference.palette;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      int best = 0;
      long best_distance = -1;
      for (int c = 0; c < 256; ++c) {
        const long dr = long(png.rgb[3 * i]) - image.palette[3 * c];
        const long dg = long(png.rgb[3 * i + 1]) - image.palette[3 * c + 1];
        const long db = long(png.rgb[3 * i + 2]) - image.palette[3 * c + 2];
        const long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) best = c, best_distance = d;
      }
      image.pixels[i] = uint8_t(best);
    }
  }
  write_file_bytes(out, encode_pcx(image));
}

void command_obj2r3d(const std::string& in, const std::string& out, double scale, std::ostream& messages) {
  const std::vector<uint8_t> bytes = read_file_bytes(in);
  const std::string text(bytes.begin(), bytes.end());
  std::ostringstream fitted;
  if (scale <= 0) {
    // Fitted to the size of the built-in moog, which the scenes are framed for.
    const double target = std::round(radius_of(make_meshes().front().mesh.vertices));
    const double radius = obj_radius(text);
    if (radius > 0) {
      scale = target / radius;
      fitted << ", scaled by " << std::setprecision(6) << scale << " to a radius of " << target;
    } else {
      scale = 1;
    }
  }
  std::string warnings;
  Mesh mesh = parse_obj(text, ObjOptions{scale}, &warnings);
  if (mesh.vertices.empty()) throw ToolError(in + " has no vertices");
  if (mesh.faces.empty()) throw ToolError(in + " has no faces");
  if (!warnings.empty()) messages << "warning: " << warnings << '\n';
  write_file_bytes(out, encode_r3d(mesh));
  messages << out << ": " << mesh.vertices.size() << " vertices, " << mesh.faces.size() << " faces" << fitted.str()
           << '\n';
}
