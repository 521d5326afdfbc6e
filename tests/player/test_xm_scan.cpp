// The effect-W reader: what it finds, what it clears, what it rejects.
#include <gtest/gtest.h>

#include "player/xm_scan.h"
#include "song.h"

namespace {

XmScan scan_of(const std::vector<uint8_t>& bytes) {
  XmScan scan;
  std::string error;
  EXPECT_TRUE(xm_scan(bytes.data(), bytes.size(), scan, error)) << error;
  return scan;
}

TEST(XmScan, FindsWParametersPerRowInChannelOrder) {
  xm::Module m = song::module(2, 8);
  song::put_w(m, 0, 0, 3, 7);
  song::put_w(m, 0, 0, 1, 2);    // channel 1 before channel 3
  song::put_w(m, 0, 5, 0, 0);    // W00: a command too
  song::put_w(m, 1, 7, 2, 255);
  song::put_note(m, 0, 0, 0);
  m.patterns[1].at(3, 0).effect = 0x0e;
  m.patterns[1].at(3, 0).param = 0xe3;
  const XmScan scan = scan_of(xm::write_module(m));
  EXPECT_EQ(scan.song_length, 2);
  EXPECT_EQ(scan.channels, 4);
  EXPECT_EQ(xm_sync_commands(scan, 0, 0), (std::vector<uint8_t>{2, 7}));
  EXPECT_EQ(xm_sync_commands(scan, 0, 5), (std::vector<uint8_t>{0}));
  EXPECT_EQ(xm_sync_commands(scan, 1, 7), (std::vector<uint8_t>{255}));
  EXPECT_TRUE(xm_sync_commands(scan, 0, 1).empty());
  EXPECT_TRUE(xm_sync_commands(scan, 2, 0).empty());    // no such pattern
  EXPECT_TRUE(xm_sync_commands(scan, 0, 8).empty());    // no such row
  EXPECT_EQ(xm_pattern_delay(scan, 1, 3), 3);
  EXPECT_EQ(xm_pattern_delay(scan, 1, 2), 0);
}

TEST(XmScan, ReadsUnpackedCells) {
  // A cell whose first byte lacks the high bit is a full 5-byte note, instrument, volume, effect, param.
  xm::Module m = song::module(1, 2, 6, 125, 2);
  std::vector<uint8_t> bytes = xm::write_module(m);
  const size_t pattern_at = 60 + 276;
  std::vector<uint8_t> cells = {49, 1, 0, 32, 9, 0x80, 0x80, 0x80};   // W09 unpacked, then empty cells
  bytes[pattern_at + 7] = uint8_t(cells.size());
  bytes[pattern_at + 8] = 0;
  const size_t data_at = pattern_at + 9;
  const size_t old_size = 4;   // 2 rows x 2 channels of 0x80
  bytes.erase(bytes.begin() + long(data_at), bytes.begin() + long(data_at + old_size));
  bytes.insert(bytes.begin() + long(data_at), cells.begin(), cells.end());
  const XmScan scan = scan_of(bytes);
  EXPECT_EQ(xm_sync_commands(scan, 0, 0), (std::vector<uint8_t>{9}));
  EXPECT_EQ(scan.silenced[data_at + 3], 0);
  EXPECT_EQ(scan.silenced[data_at + 4], 0);
  EXPECT_EQ(scan.silenced[data_at], 49);   // the note stays
}

TEST(XmScan, SilencedCopyDiffersOnlyInWCells) {
  xm::Module with = song::module(1, 4);
  song::put_note(with, 0, 0, 0);
  with.patterns[0].at(0, 0).effect = xm::EFFECT_W;
  with.patterns[0].at(0, 0).param = 3;
  song::put_w(with, 0, 2, 1, 0x40);
  const std::vector<uint8_t> bytes = xm::write_module(with);
  const XmScan scan = scan_of(bytes);
  ASSERT_EQ(scan.silenced.size(), bytes.size());
  size_t differing = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != scan.silenced[i]) {
      ++differing;
      EXPECT_TRUE(bytes[i] == 32 || bytes[i] == 3 || bytes[i] == 0x40) << "byte " << i;
      EXPECT_EQ(scan.silenced[i], 0);
    }
  EXPECT_EQ(differing, 4u);
}

// A song is steady unless some pattern changes the pace or the order of rows, or its header's
// pace or orders are ones a player would not keep as they stand.
TEST(XmScan, SteadyOnlyWithoutPaceOrOrderEffects) {
  struct Case {
    const char* what;
    uint8_t effect, param;
    bool steady;
  };
  const Case cases[] = {
      {"no effect", 0, 0, true},           {"a volume slide", 0x0a, 0x0f, true},
      {"a pattern loop's start", 0x0e, 0x60, true},
      {"a pattern delay of 0", 0x0e, 0xe0, true},
      {"a position jump", 0x0b, 0x03, false}, {"a pattern break", 0x0d, 0x00, false},
      {"a speed change", 0x0f, 0x03, false},  {"a tempo change", 0x0f, 0x90, false},
      {"a pattern loop", 0x0e, 0x62, false},  {"a pattern delay", 0x0e, 0xe2, false},
  };
  for (const Case& c : cases) {
    xm::Module m = song::module(2, 8);
    m.patterns[1].at(5, 2).effect = c.effect;
    m.patterns[1].at(5, 2).param = c.param;
    EXPECT_EQ(scan_of(xm::write_module(m)).steady, c.steady) << c.what;
  }
  EXPECT_FALSE(scan_of(xm::write_module(song::module(2, 8, 0, 125))).steady) << "speed 0";
  EXPECT_FALSE(scan_of(xm::write_module(song::module(2, 8, 6, 20))).steady) << "tempo 20";
  xm::Module missing = song::module(2, 8);
  missing.orders.push_back(7);
  EXPECT_FALSE(scan_of(xm::write_module(missing)).steady) << "an order without its pattern";
}

// Damaged files are rejected with a message, whatever field is wrong.
TEST(XmScan, RejectsInvalidFilesWithAMessage) {
  const std::vector<uint8_t> good = xm::write_module(song::module(2, 4));
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "not an XM module"},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }, "not an XM module"},
      {"short header", [](auto& b) { b.resize(70); }, "not an XM module"},
      {"version", [](auto& b) { b[58] = 0x03; }, "unsupported XM version 1.03"},
      {"no orders", [](auto& b) { b[64] = b[65] = 0; }, "order list length 0"},
      {"too many orders", [](auto& b) { b[65] = 2; }, "order list length 514"},
      {"no channels", [](auto& b) { b[68] = 0; }, "channel count 0"},
      {"header past end", [](auto& b) { b[62] = 0x10; }, "header size"},
      {"pattern header cut", [](auto& b) { b.resize(60 + 276 + 5); }, "pattern 0 header is past"},
      {"pattern header length", [](auto& b) { b[336] = 3; }, "pattern 0 header length 3"},
      {"too many rows", [](auto& b) { b[336 + 5] = 1; b[336 + 6] = 2; }, "pattern 0 has 513 rows"},
      {"data past end", [](auto& b) { b[336 + 8] = 0xff; }, "pattern 0 data is past the end"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    XmScan scan;
    std::string error;
    EXPECT_FALSE(xm_scan(bytes.data(), bytes.size(), scan, error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// Every prefix of a valid file, and a file with a corrupted byte anywhere in its patterns, is read
// without reading outside the buffer (checked under the sanitizers and the fuzzer).
TEST(XmScan, TruncatedAndCorruptedFilesStayInBounds) {
  xm::Module m = song::module(3, 8);
  song::put_w(m, 1, 3, 2, 5);
  song::put_note(m, 2, 1, 1);
  const std::vector<uint8_t> good = xm::write_module(m);
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> prefix(good.begin(), good.begin() + long(n));
    XmScan scan;
    std::string error;
    xm_scan(prefix.data(), prefix.size(), scan, error);
  }
  for (size_t i = 336; i < 336 + 300 && i < good.size(); ++i) {
    std::vector<uint8_t> bytes = good;
    bytes[i] ^= 0xff;
    XmScan scan;
    std::string error;
    xm_scan(bytes.data(), bytes.size(), scan, error);
  }
}

}  // namespace
