// A bounds-checked reader of the parts of an XM file the player needs beside libxmp: the
// effect-W parameters of every pattern row (libxmp's loader drops them), the pattern delays
// (to know when a row ends), and a copy of the file with every W cell cleared.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint8_t XM_EFFECT_W = 32;

struct XmRow {
  std::vector<uint8_t> sync;   // W parameters in channel order
  uint8_t pattern_delay = 0;   // EEx of the row (the last one in channel order), 0 none
};

struct XmScan {
  int song_length = 0;
  int restart = 0;
  int channels = 0;
  int speed = 0, tempo = 0;                     // the header's initial ticks a row and BPM
  std::vector<uint8_t> orders;                  // song_length entries
  std::vector<std::vector<XmRow>> patterns;     // per pattern, per row
  std::vector<uint8_t> silenced;                // the file with every W cell's type and parameter 0
  // No pattern changes the speed or tempo, jumps, breaks, loops or delays a row: the song plays
  // its order list in order at its initial pace.
  bool steady = true;
};

// Reads an XM file held in memory. false with a message in error when it is not a valid XM.
bool xm_scan(const uint8_t* data, size_t size, XmScan& out, std::string& error);

// The W parameters of one row (empty when the pattern or row does not exist).
const std::vector<uint8_t>& xm_sync_commands(const XmScan& scan, int pattern, int row);
// The pattern delay of one row (0 when the pattern or row does not exist).
int xm_pattern_delay(const XmScan& scan, int pattern, int row);
