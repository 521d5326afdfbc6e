// Small XM modules built in code for the player's tests, and a headless player session.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/vclock.h"
#include "player/player.h"
#include "support/exit_catch.h"
#include "xm/xm_writer.h"

namespace song {

// A module of `patterns` empty patterns of `rows` rows, played in order, and one looping
// sine instrument.
inline xm::Module module(int patterns, int rows = 16, int speed = 6, int bpm = 125, int channels = 4) {
  xm::Module m;
  m.channels = channels;
  m.speed = speed;
  m.bpm = bpm;
  for (int i = 0; i < patterns; ++i) {
    m.patterns.emplace_back(rows, channels);
    m.orders.push_back(uint8_t(i));
  }
  xm::Instrument ins;
  ins.name = "sine";
  ins.sample.data.resize(1000);
  for (size_t i = 0; i < ins.sample.data.size(); ++i)
    ins.sample.data[i] = int16_t(12000 * std::sin(double(i) * 2 * M_PI / 100));
  ins.sample.loop_type = 1;
  ins.sample.loop_length = 1000;
  m.instruments.push_back(ins);
  return m;
}

inline void put_w(xm::Module& m, int pattern, int row, int channel, int command) {
  xm::Cell& c = m.patterns[size_t(pattern)].at(row, channel);
  c.effect = xm::EFFECT_W;
  c.param = uint8_t(command);
}

inline void put_note(xm::Module& m, int pattern, int row, int channel, uint8_t note = 49) {
  xm::Cell& c = m.patterns[size_t(pattern)].at(row, channel);
  c.note = note;
  c.instrument = 1;
}

inline std::filesystem::path temp_dir(const std::string& name) {
  std::filesystem::path dir = std::filesystem::path(RETRACE_BINARY_DIR) / "test-files" / ("player_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline std::string save(const xm::Module& m, const std::string& name) {
  const std::string path = (temp_dir(name) / "song.xm").string();
  EXPECT_TRUE(xm::save_module(m, path));
  return path;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sample frames per tick as libxmp mixes them: rate * 2.5 / bpm, truncated.
inline int64_t tick_frames(int rate, int bpm) { return int64_t(rate * 2.5 / bpm); }

// The headless player from start-up to playback; closed again when the session ends.
struct Session {
  explicit Session(const std::string& path, int rate = 44100, const std::string& wav = "") {
    catch_program_exit();
    headless = true;
    vclock_reset();
    player_options = PlayerOptions{};
    player_options.rate = rate;
    player_options.wav_path = wav;
    player_startup();
    player_init();
    EXPECT_EQ(player_load(path.c_str()), 0);
    player_play();
  }
  ~Session() { close(); }
  void close() {
    player_stop();
    player_free();
    player_close();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

}  // namespace song
