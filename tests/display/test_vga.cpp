/*
 * Checks the emulated display, keyboard, virtual clock and trace against exact values, with no
 * window. The display and keyboard tests share process-wide state, so a fixture puts it back to a
 * known start before each one. Time there is counted in quanta, 64 to a retrace, and moves when a
 * test advances it or a call waits for a retrace. Two tests add a second thread, one to contend
 * for the palette and one to deliver a key late. The last two tests need no fixture: one compares
 * clock times at their boundaries, the other reads a trace file back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "machine/keyboard.h"
#include "machine/music_clock.h"
#include "machine/platform.h"
#include "machine/trace.h"
#include "machine/vclock.h"
#include "machine/vga.h"

namespace {

struct HeadlessDisplay : ::testing::Test {
  void SetUp() override {
    headless = true;
    install_platform(Platform{});
    // With waiting off, read_key returns 0 on an empty queue instead of blocking, so a test that
    // lacks a key fails rather than hangs.
    keyboard_wait_for_keys(false);
    install_music_clock(MusicClock{});
    vclock_reset();
    while (key_pressed()) read_key();
  }
};

TEST_F(HeadlessDisplay, RetraceWaitGoesToTheNextRetraceStrictlyAfterNow) {
  struct Case {
    int64_t now, after;
  };
  // A call made during a retrace (t a multiple of 64) waits for the following one.
  const Case cases[] = {{0, 64}, {1, 64}, {63, 64}, {64, 128}, {70, 128}, {128, 192}};
  for (const Case& c : cases) {
    vclock_reset();
    vclock_advance(c.now);
    wait_vertical_retrace();
    EXPECT_EQ(vclock_now(), c.after) << "from " << c.now;
    // The number follows from the clock: from 70 the wait ends at 128, which is retrace 2.
    EXPECT_EQ(retrace_number(), c.after / 64);
  }
}

TEST_F(HeadlessDisplay, ScreenReadsBackThePresentedFrame) {
  std::vector<uint8_t> frame(FRAME_BYTES);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 makes neighbouring blocks differ, so a
  // shifted copy shows up.
  for (int i = 0; i < FRAME_BYTES; ++i) frame[i] = uint8_t(i * 7 + (i >> 8));
  present_frame(frame.data());
  EXPECT_EQ(std::memcmp(vga.screen, frame.data(), FRAME_BYTES), 0);
  // Presenting takes the clock from 0 to the next retrace.
  EXPECT_EQ(vclock_now(), 64);
}

TEST_F(HeadlessDisplay, PaletteUploadReadsBackEntryByEntry) {
  uint8_t palette[PALETTE_BYTES];
  // Values stay within 0..63, the range of a six-bit colour component.
  for (int i = 0; i < PALETTE_BYTES; ++i) palette[i] = uint8_t((i * 5 + 3) % 64);
  set_palette(palette);
  for (int e = 0; e < 256; ++e) {
    uint8_t r, g, b;
    read_dac_entry(e, r, g, b);
    EXPECT_EQ(r, palette[3 * e]);
    EXPECT_EQ(g, palette[3 * e + 1]);
    EXPECT_EQ(b, palette[3 * e + 2]);
  }
}

// An upload from another thread must never land between the read of an entry and its write.
TEST_F(HeadlessDisplay, UploadsNeverSplitAnEntryReadModifyWrite) {
  std::atomic<bool> done{false};
  std::thread uploader([&] {
    uint8_t palettes[2][PALETTE_BYTES];
    std::memset(palettes[0], 10, PALETTE_BYTES);
    std::memset(palettes[1], 50, PALETTE_BYTES);
    for (int k = 0; !done.load(); ++k) set_palette(palettes[k & 1]);
  });
  int splits = 0;
  for (int n = 0; n < 20000; ++n) {
    // Held across both reads and the write. The mutex is recursive, so this thread may lock it
    // again further down.
    std::lock_guard<std::recursive_mutex> lock(dac_mutex);
    uint8_t r, g, b, r2, g2, b2;
    read_dac_entry(n & 255, r, g, b);
    std::this_thread::yield();  // widen the window an unguarded upload would fall into
    read_dac_entry(n & 255, r2, g2, b2);
    // The two palettes differ in every byte, so an upload between the reads changes the entry and
    // counts as one split.
    splits += (r != r2 || g != g2 || b != b2);
    write_dac_entry(n & 255, r, g, b);
  }
  // Must be set before the join, as the uploader loops until it sees it.
  done = true;
  uploader.join();
  EXPECT_EQ(splits, 0);
}

TEST_F(HeadlessDisplay, KeysArriveAsConsoleCodesInOrder) {
  EXPECT_FALSE(key_pressed());
  push_key(27);
  push_key(49);
  ASSERT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 27);
  EXPECT_EQ(read_key(), 49);
  EXPECT_FALSE(key_pressed());
  EXPECT_EQ(read_key(), 0);   // headless: nothing will come
}

// With a real-time backend read_key waits for the key another thread pushes.
TEST_F(HeadlessDisplay, RealTimeReadWaitsForTheNextKey) {
  keyboard_wait_for_keys(true);
  std::thread typist([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    push_key(13);
  });
  EXPECT_EQ(read_key(), 13);
  typist.join();
  keyboard_wait_for_keys(false);
}

TEST_F(HeadlessDisplay, ScheduledKeysJoinTheQueueAtTheirVirtualTime) {
  // 1 s lies between quanta 4485 and 4486 (u = 359200 / (64 * 25175000) s).
  vclock_add_key(27, 1000000000);
  // 4485 quanta are about 0.99988 s, just short of the key's time; 4486 are about 1.0001 s.
  vclock_advance(4485);
  EXPECT_FALSE(key_pressed());
  vclock_advance(4486);
  ASSERT_TRUE(key_pressed());
  EXPECT_EQ(read_key(), 27);
}

TEST(VirtualClock, ExactComparisonsAtTheBoundary) {
  // One retrace period is exactly 359200 samples at 25175000 Hz.
  EXPECT_TRUE(quanta_reached_sample(64, 359200, 25175000));
  EXPECT_FALSE(quanta_reached_sample(64, 359201, 25175000));
  EXPECT_TRUE(key_due_by_sample(1000000000, 44100, 44100));
  // 44100 samples at 44100 Hz are exactly 1000000000 ns, so a key one nanosecond later is not yet
  // due.
  EXPECT_FALSE(key_due_by_sample(1000000001, 44100, 44100));
  EXPECT_TRUE(key_due_by_quanta(0, 0));
}

TEST(Trace, LinesAndCrcs) {
  const std::string path = RETRACE_BINARY_DIR "/test-files/trace_test.txt";
  std::filesystem::create_directories(RETRACE_BINARY_DIR "/test-files");
  ASSERT_TRUE(trace_open(path.c_str()));
  const uint8_t bytes[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  trace_line("L %08x", crc32_of(bytes, sizeof bytes));
  // Leaves the line "G" in the trace.
  set_graphics_mode();
  trace_close();
  FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char text[64] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(text, n), "L cbf43926\nG\n");  // the CRC-32 check value of "123456789"
}

}  // namespace
