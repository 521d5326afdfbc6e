#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "machine/trace.h"
#include "machine/vga.h"
#include "effects/palette_fx.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb entry(int e) {
  Rgb c;
  read_dac_entry(e, c.r, c.g, c.b);
  return c;
}

void fill_palette(uint8_t value) {
  uint8_t palette[PALETTE_BYTES];
  std::memset(palette, value, sizeof palette);
  set_palette(palette);
}

TEST(BrightenPalette, RaisesEachComponentByFourUpTo63) {
  struct Case {
    Rgb before;
    int calls;
    Rgb after;
  };
  const Case cases[] = {
      {{0, 0, 0}, 1, {4, 4, 4}},      {{0, 0, 0}, 15, {60, 60, 60}},
      {{0, 0, 0}, 16, {63, 63, 63}},  {{62, 10, 63}, 1, {63, 14, 63}},
      {{59, 60, 1}, 1, {63, 63, 5}},
  };
  for (const Case& c : cases) {
    fill_palette(0);
    for (int e = 0; e < 256; ++e) write_dac_entry(e, c.before.r, c.before.g, c.before.b);
    write_dac_entry(255, 1, 2, 3);
    for (int n = 0; n < c.calls; ++n) brighten_palette_step();
    for (int e = 0; e < 255; ++e) ASSERT_EQ(entry(e), c.after) << "entry " << e << " after " << c.calls;
    EXPECT_EQ(entry(255), (Rgb{1, 2, 3})) << "entry 255 is never touched";
  }
}

TEST(BrightenPalette, TracesOneLinePerCall) {
  const std::string path = ::testing::TempDir() + "brighten_trace.txt";
  ASSERT_TRUE(trace_open(path.c_str()));
  brighten_palette_step();
  brighten_palette_step();
  ASSERT_TRUE(trace_close());
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[64] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(text, n), "B\nB\n");
}

// Another thread keeps uploading uniform palettes (every component v, v from `values`) while the
// step runs. The step is one access sequence: the table afterwards is either the last upload U
// (it landed after the step) or brightened U on entries 0..254 (it landed before), never a mix
// of the two (an upload between two entries) and never a brightened older palette (an upload
// between an entry's read and its write).
TEST(BrightenPalette, ConcurrentUploadsLandBeforeOrAfterAWholeStep) {
  static constexpr uint8_t values[] = {0, 10, 20, 30, 40};
  std::atomic<bool> go{false}, quit{false};
  std::atomic<int> busy{0};
  std::atomic<int> uploads{0};
  std::thread uploader([&] {
    for (int k = 0; !quit.load();) {
      busy.store(1);
      if (go.load()) {
        fill_palette(values[++k % 5]);
        uploads.fetch_add(1);
      }
      busy.store(0);
    }
  });

  int bad_steps = 0;
  for (int n = 0; n < 1000 && bad_steps == 0; ++n) {
    fill_palette(values[n % 5]);
    const int before = uploads.load();
    go.store(true);
    while (uploads.load() == before) {}  // the uploader is running
    brighten_palette_step();
    go.store(false);
    while (busy.load() != 0) {}  // no upload in flight any more

    const uint8_t u = entry(255).r;
    const Rgb plain{u, u, u}, bright{uint8_t(u + 4), uint8_t(u + 4), uint8_t(u + 4)};
    const Rgb first = entry(0);
    bool whole = first == plain || first == bright;
    for (int e = 1; e < 255 && whole; ++e) whole = entry(e) == first;
    if (!whole) {
      ++bad_steps;
      ADD_FAILURE() << "step " << n << ": entries differ from each other or from the last upload " << int(u);
    }
  }
  quit.store(true);
  uploader.join();
  EXPECT_EQ(bad_steps, 0);
}

}  // namespace
