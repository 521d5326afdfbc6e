// Seeded test content (`retrace-tool random DIR --seed N`): pictures, meshes and a song unlike the
// built-in ones, written with every freedom the file formats allow, for whole-run comparisons.
#pragma once
#include <cstdint>
#include <vector>

#include "content/content.h"

// A small deterministic generator (splitmix64): the same seed and stream give the same numbers on
// every machine and standard library. Each stream feeds one part of the content, so that a change
// to one generator leaves the others' output alone.
class Rng {
 public:
  Rng(uint64_t seed, uint64_t stream) : state_(seed * 0x9E3779B97F4A7C15ull ^ (stream + 1) * 0xD1B54A32D192ED03ull) {}
  uint32_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
  }
  // A whole number in lo..hi inclusive.
  int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
  bool chance(int percent) { return int(next() % 100) < percent; }
  uint8_t byte() { return uint8_t(next() >> 24); }
  template <class T>
  void shuffle(std::vector<T>& v) {
    for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[next() % i]);
  }

 private:
  uint64_t state_;
};

enum RandomStream : uint64_t { STREAM_PICTURES = 1, STREAM_MESHES, STREAM_SONG, STREAM_ARCHIVE, STREAM_PCX };

// The 26 pictures in load order, then "texture.pcx" and "texture1.pcx", each with its own palette.
std::vector<NamedPicture> make_random_pictures(uint64_t seed);
std::vector<NamedMesh> make_random_meshes(uint64_t seed);
// steady: the seed's song without the effects that change its pace or the order of its rows.
xm::Module make_random_song(uint64_t seed, bool steady = false);
// A PCX entry of the picture, its pixel data encoded in one of the ways the loader reads alike.
std::vector<uint8_t> encode_random_pcx(const IndexedImage& image, Rng& rng);
std::vector<uint8_t> make_random_archive(uint64_t seed);
