// The trace keeps the order of the colour table's changes across threads: every P line names
// the table that the L and B lines before it, replayed in trace order, leave.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "machine/platform.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "effects/palette_fx.h"
#include "support/palette_replay.h"

namespace {

using palette_replay::Table;

Table make_palette(int seed) {
  Table p(PALETTE_BYTES);
  for (int i = 0; i < PALETTE_BYTES; ++i) p[size_t(i)] = uint8_t((i * (seed + 3) + seed * 11) % 60);
  return p;
}

TEST(TraceOrder, EveryPresentNamesTheTableTheUploadsAndStepsBeforeItLeave) {
  const Table palettes[2] = {make_palette(1), make_palette(2)};
  const std::string path = ::testing::TempDir() + "trace_order.txt";
  // Presents without a retrace wait: the two threads race as hard as they can.
  Platform racing;
  racing.wait_retrace = [] {};
  install_platform(racing);
  ASSERT_TRUE(trace_open(path.c_str()));
  set_palette(palettes[0].data());

  std::atomic<bool> done{false};
  std::atomic<int> presents{0};
  std::thread uploader([&] {
    for (int i = 0; i < 1000000; ++i) {
      set_palette(palettes[i & 1].data());
      // On a busy machine one thread may otherwise run its whole loop while the other waits for
      // a core: every 1000 uploads wait for a present, so the two always interleave.
      if (i % 1000 == 999)
        for (const int seen = presents.load(); presents.load() == seen;) std::this_thread::yield();
    }
    done.store(true);
  });
  const Table frame(FRAME_BYTES, 7);
  for (int n = 0; !done.load(); ++n) {
    present_frame(frame.data());
    presents.fetch_add(1);
    if (n % 3 == 0) brighten_palette_step();
  }
  uploader.join();
  install_platform(Platform{});
  ASSERT_TRUE(trace_close());

  const palette_replay::Result r = palette_replay::replay(path, {palettes[0], palettes[1]}, palettes[0]);
  std::remove(path.c_str());
  EXPECT_EQ(r.wrong, 0) << "first: " << r.first_wrong;
  EXPECT_EQ(r.unknown_uploads, 0);
  EXPECT_EQ(r.uploads, 1000001);
  // The check only means something if the threads really interleaved.
  EXPECT_GT(r.presents_after_uploads, 100);
  EXPECT_GT(r.steps, 100);
  RecordProperty("presents", int(r.presents));
}

}  // namespace
