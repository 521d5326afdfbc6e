// The picture offset in real time, over SDL's dummy audio driver: changing it while the music
// plays moves the moment every later row is raised by the change, and the rows still come one
// by one in order, none twice and none left out. And the device clock the early rows are
// scheduled by.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "machine/av_offset.h"
#include "base/steady_time.h"
#include "machine/vclock.h"
#include "player/device_clock.h"
#include "player/player.h"
#include "song.h"
#include "support/av_probe.h"

namespace {

std::mutex mutex;
std::vector<int> rows_seen;

void on_sync(int command, int, int) {
  std::lock_guard<std::mutex> lock(mutex);
  rows_seen.push_back(command);
}

// The offset as the keys change it: one 5 ms step after the other.
void step_offset_to(int ms) {
  while (av_offset_ms() != ms) {
    change_av_offset_ms(ms > av_offset_ms() ? AV_OFFSET_STEP_MS : -AV_OFFSET_STEP_MS);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

double median(std::vector<double> v) {
  if (v.empty()) return 1e9;
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

TEST(AvOffset, ChangingItWhilePlayingMovesLaterRowsByTheChangeInOrder) {
  player_list_devices();   // brings SDL's audio output into this program
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  xm::Module m = song::module(1, 64, 2, 200);   // rows of 25 ms, every one with a command
  for (int r = 0; r < 64; ++r) song::put_w(m, 0, r, 1, r);
  const std::string path = song::save(m, "av_offset");

  headless = false;
  player_options = PlayerOptions{};
  set_av_offset_ms(0);
  av_probe::start();
  player_startup();
  player_init();
  ASSERT_EQ(player_load(path.c_str()), 0);
  const int64_t latency = player_output_latency_ns();
  player_play();
  player_set_sync_handler(on_sync);
  // Three stretches: 0, then 40 ms later, then 40 ms earlier than the sound.
  const int offsets[] = {0, 40, -40};
  std::vector<int64_t> changed_at;
  for (int offset : offsets) {
    step_offset_to(offset);
    changed_at.push_back(steady_now_ns());
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }
  player_stop();
  player_free();
  player_close();
  av_probe::stop();
  set_av_offset_ms(0);

  std::lock_guard<std::mutex> lock(mutex);
  const std::vector<av_probe::Raised>& raised = av_probe::raised;
  ASSERT_GT(raised.size(), 100u);
  // In order, none twice, none left out: the commands count the rows.
  for (size_t i = 1; i < rows_seen.size(); ++i) ASSERT_EQ(rows_seen[i], (rows_seen[i - 1] + 1) % 64) << i;
  for (size_t i = 1; i < raised.size(); ++i) ASSERT_GT(raised[i].sample, raised[i - 1].sample);
  EXPECT_EQ(rows_seen.size(), raised.size());

  // The raise against the moment the row's first sample is heard, in each stretch (away from
  // the change itself).
  std::vector<std::vector<double>> late_ms(3);
  for (const av_probe::Raised& r : raised) {
    double heard = 0;
    if (!av_probe::reached_output_ns(r.sample, heard)) continue;
    heard += double(latency);
    for (int s = 2; s >= 0; --s) {
      if (r.ns < changed_at[size_t(s)] + 150000000) continue;
      if (s == 2 || r.ns < changed_at[size_t(s) + 1]) late_ms[size_t(s)].push_back((double(r.ns) - heard) / 1e6);
      break;
    }
  }
  for (int s = 0; s < 3; ++s) {
    ASSERT_GT(late_ms[size_t(s)].size(), 20u) << "stretch " << s;
    EXPECT_NEAR(median(late_ms[size_t(s)]), offsets[s], 2.0) << "stretch " << s;
  }
}

TEST(AvOffset, DeviceClockGoesOnFromTheLatestHandOverAtTheMeasuredPace) {
  // 512 frames every 11 ms (not the nominal 11.6); the last hand-over came 4 ms late.
  DeviceClock clock;
  clock.reset(44100);
  int64_t t = 1000000000;
  for (int i = 0; i < 120; ++i) {
    if (i == 119) t += 4000000;
    clock.note(int64_t(i) * 512, t);
    t += 11000000;
  }
  const int64_t last = 1000000000 + int64_t(119) * 11000000 + 4000000;
  EXPECT_NEAR(double(clock.predict(129 * 512)), double(last + 10 * 11000000), 500000.0);
  EXPECT_NEAR(double(clock.predict(119 * 512 + 256)), double(last + 5500000), 100000.0);
}

}  // namespace
