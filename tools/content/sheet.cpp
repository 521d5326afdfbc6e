// `retrace-tool sheet`: every picture of an archive on one PNG, under the main palette.
#include <algorithm>

#include "content/canvas.h"
#include "content/text.h"
#include "base/quoted.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/error.h"
#include "tool/files.h"
#include "tool/pcx_file.h"
#include "tool/png_file.h"

namespace {

// The size the program gives each entry; the PCX header's for pictures it does not know.
void known_size(const std::string& name, int& width, int& height) {
  // A result of 0 by 0 marks a name that is not listed, which makes the caller use the size in the
  // PCX header. The listed names override only what differs: title.pcx comes out as 320x81 and
  // kerrokst.pcx as 30x200.
  width = 320;
  height = 200;
  if (name == "title.pcx") height = 81;
  else if (name == "kerrokst.pcx") width = 30;
  else if (name == "texture.pcx" || name == "texture1.pcx") width = height = 256;
  else width = height = 0;
}

}  // namespace

void command_sheet(const std::string& archive, const std::string& out) {
  const std::vector<uint8_t> bytes = read_file_bytes(archive);
  const std::vector<DirectoryRecord> records = read_directory(bytes);
  struct Item {
    std::string name;
    IndexedImage image;
  };
  std::vector<Item> items;
  Palette8 palette{};
  bool have_main = false;
  for (const DirectoryRecord& r : records) {
    if (r.kind != ENTRY_KIND_PICTURE) continue;
    int width, height;
    known_size(r.name, width, height);
    const std::vector<uint8_t> data = entry_data(bytes, r);
    IndexedImage image;
    if (width > 0) {
      // Known entries at their known size; fall back to the header for other sizes.
      try {
        image = decode_pcx(data, width, height);
      } catch (const ToolError&) {
        image = decode_pcx(data);
      }
    } else {
      image = decode_pcx(data);
    }
    // One palette colours the whole sheet, so each picture's own palette is dropped unless it is
    // the one chosen here.
    if (r.name == "zoom_3.pcx") palette = image.palette, have_main = true;
    items.push_back({r.name, image});
  }
  // Everything below needs at least one item: the fallback palette reads the last one.
  if (items.empty()) throw ToolError(::quoted(archive) + " holds no pictures");
  if (!have_main) palette = items.back().image.palette;   // the last picture loaded

  const int columns = 4, pad = 12, label = 18;
  int cell_w = 0, cell_h = 0;
  for (const Item& item : items) {
    cell_w = std::max(cell_w, item.image.width);
    cell_h = std::max(cell_h, item.image.height);
  }
  cell_w += pad;
  cell_h += pad + label;
  // Rounds up, so 5 pictures take (5 + 3) / 4 = 2 rows.
  const int rows = int(items.size() + columns - 1) / columns;
  // Each cell already holds the gap to its right and below, so the extra pad is the left and top
  // margin. With a widest picture of 320, the sheet is 4 * 332 + 12 = 1340 pixels wide.
  const int width = columns * cell_w + pad, height = rows * cell_h + pad;
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 48);
  Gray labels(width, height);
  for (size_t i = 0; i < items.size(); ++i) {
    const int x0 = pad + int(i % columns) * cell_w, y0 = pad + int(i / columns) * cell_h;
    const IndexedImage& image = items[i].image;
    draw_text(labels, items[i].name, 13.0, x0, y0 + 12.0);
    const int top = y0 + label;
    // Running one pixel past each edge stays inside the buffer, because pad leaves 12 pixels
    // around the cells' contents.
    for (int y = -1; y <= image.height; ++y)   // a thin grey border round every picture
      for (int x = -1; x <= image.width; ++x) {
        uint8_t* p = &rgb[(size_t(top + y) * width + size_t(x0 + x)) * 3];
        if (x < 0 || y < 0 || x == image.width || y == image.height) {
          p[0] = p[1] = p[2] = 110;
          continue;
        }
        const uint8_t index = image.at(x, y);
        for (int c = 0; c < 3; ++c) p[c] = palette[3 * index + c];
      }
  }
  for (size_t i = 0; i < labels.v.size(); ++i)
    if (labels.v[i] > 0)
      for (int c = 0; c < 3; ++c) {
        uint8_t& p = rgb[i * 3 + size_t(c)];
        // Blends towards white by the label's coverage: on the background of 48, a coverage of 128
        // gives 48 + 207 * 128 / 255, stored as 151.
        p = uint8_t(p + (255 - p) * labels.v[i] / 255);
      }
  write_png_rgb(out, width, height, rgb);
}
