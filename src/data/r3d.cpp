/*
 * Loads an object entry in a fixed order: find the entry and check its kind, read the two counts,
 * check them against the capacities and the entry's length, then read and decode the records. The
 * file opened by the lookup is closed at the end on success, and by the failing check otherwise.
 */
#include "data/r3d.h"

#include <string>

#include "data/archive.h"

namespace {

void read_or_end(FILE* file, const char* name, uint8_t* out, size_t count) {
  if (std::fread(out, 1, count, file) != count) archive_damaged(file, name, "a read failed");
}

}  // namespace

void load_r3d_mesh(const char* name, R3DMesh& mesh) {
  const ArchiveEntry entry = find_archive_entry(name, EntryReader::object);
  check_entry_kind(entry, ENTRY_KIND_OBJECT);
  if (std::fseek(entry.file, entry.offset, SEEK_SET) != 0)
    archive_damaged(entry.file, name, "a read failed");

  if (entry.length < R3D_COUNTS_BYTES)
    archive_damaged(entry.file, name, "it is too short to hold its counts");
  uint8_t counts[R3D_COUNTS_BYTES];
  read_or_end(entry.file, name, counts, R3D_COUNTS_BYTES);
  const int32_t vertex_count = read_le32(counts);
  const int32_t face_count = read_le32(counts + 4);
  if (vertex_count < 0 || vertex_count > R3D_MAX_VERTICES)
    archive_damaged(entry.file, name,
                    std::to_string(vertex_count) + " vertices, not within 0 to " +
                        std::to_string(R3D_MAX_VERTICES));
  if (face_count < 0 || face_count > R3D_MAX_FACES)
    archive_damaged(entry.file, name,
                    std::to_string(face_count) + " faces, not within 0 to " + std::to_string(R3D_MAX_FACES));
  // Both counts are within their capacities by now, so the buffer below takes at most 5000 * 20 +
  // 5000 * 6 = 130000 bytes. An entry longer than needed is accepted and its extra bytes are not
  // read.
  const int64_t needed = r3d_bytes_needed(vertex_count, face_count);
  if (entry.length < needed)
    archive_damaged(entry.file, name,
                    "it holds " + std::to_string(entry.length) + " bytes, its counts need " +
                        std::to_string(needed));

  std::vector<uint8_t> records(size_t(needed - R3D_COUNTS_BYTES));
  read_or_end(entry.file, name, records.data(), records.size());
  decode_r3d_records(records.data(), vertex_count, face_count, mesh);
  // The numbers are unsigned, so only the upper bound needs a test: with 4 vertices, 0 to 3 pass.
  for (size_t j = 0; j < mesh.faces.size(); ++j)
    for (const uint16_t index : mesh.faces[j])
      if (index >= vertex_count)
        archive_damaged(entry.file, name,
                        "face " + std::to_string(j) + " uses vertex " + std::to_string(index) +
                            " of " + std::to_string(vertex_count));
  std::fclose(entry.file);
}
