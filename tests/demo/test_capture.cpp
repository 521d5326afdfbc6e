// Recording a headless run: frame timing, frame count, sound length, lossless frames, determinism.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

// The virtual clock at the end of a headless run, in quanta: waits go to 64n, status reads add 1.
long long end_time_of(const std::string& trace) {
  long long t = 0;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("T ", 0) == 0) t = 64 * std::stoll(line.substr(2));
    if (line.rfind("S ", 0) == 0) t += 1;
  }
  return t;
}

class Capture : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!fs::exists(data + "/vastel.dat")) GTEST_SKIP() << "no built-in content";
    if (status_of("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
      GTEST_SKIP() << "ffmpeg is not installed";
    dir = fs::path(RETRACE_BINARY_DIR) / "test-files" /
          (std::string("retrace_capture_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  int record(const std::string& name) {
    return status_of("cd '" + dir.string() + "' && '" + bin + "/retrace' --headless --data '" + data +
                     "' --keys 27@3 --scale 1 --video " + name + ".mkv --png-dir " + name +
                     " --wav " + name + ".wav --trace " + name + ".txt 2>" + name + ".err");
  }
};

TEST_F(Capture, MkvAndPngFramesMatchTheRetracesAndEachOther) {
  ASSERT_EQ(record("a"), 255) << read_file(dir / "a.err");   // ended by the Esc at 3 s
  const std::string video = (dir / "a.mkv").string();
  ASSERT_TRUE(fs::exists(video));
  const long long frames = (end_time_of(read_file(dir / "a.txt")) + 63) / 64;

  // Matroska keeps millisecond timestamps, so the rate reads back as the nearest such rational.
  const std::string probe = output_of("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                      "stream=r_frame_rate,nb_read_frames -of csv=p=0 '" + video + "'");
  long long num = 0, den = 1, counted = -1;
  ASSERT_EQ(std::sscanf(probe.c_str(), "%lld/%lld,%lld", &num, &den, &counted), 3) << probe;
  EXPECT_NEAR(double(num) / den, 25175000.0 / 359200.0, 0.0005) << probe;
  EXPECT_EQ(counted, frames);
  size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(dir / "a")) pngs += e.path().extension() == ".png";
  EXPECT_EQ(pngs, size_t(frames));

  // The sound lasts as long as the picture, within one frame.
  const double seconds = frames * 359200.0 / 25175000.0;
  const double wav_seconds = (fs::file_size(dir / "a.wav") - 44) / 4.0 / 44100.0;
  EXPECT_NEAR(wav_seconds, seconds, 359200.0 / 25175000.0);

  // The first decoded frames of the lossless video are the PNG frames, byte for byte.
  for (int k : {0, 1, 100, int(frames) - 1}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    const std::string from_png = output_of("ffmpeg -v error -i '" + (dir / "a" / name).string() +
                                           "' -f rawvideo -pix_fmt rgb24 -");
    const std::string from_mkv = output_of("ffmpeg -v error -i '" + video + "' -vf 'select=eq(n\\," +
                                           std::to_string(k) + ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(from_png.size(), 320u * 200 * 3) << name;
    EXPECT_TRUE(from_png == from_mkv) << "frame " << k;
  }

  ASSERT_EQ(record("b"), 255);
  EXPECT_TRUE(read_file(dir / "a.mkv") == read_file(dir / "b.mkv")) << "two recordings differ";
  EXPECT_TRUE(read_file(dir / "a" / "frame-000100.png") == read_file(dir / "b" / "frame-000100.png"));
}

TEST_F(Capture, MissingFfmpegIsAClearErrorBeforeTheRun) {
  const int rc = status_of("cd '" + dir.string() + "' && PATH=/nonexistent '" + bin +
                           "/retrace' --headless --data '" + data + "' --video x.mkv 2>err.txt");
  EXPECT_EQ(rc, 1);   // a platform failure before the start
  EXPECT_NE(read_file(dir / "err.txt").find("ffmpeg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "x.mkv"));
}

TEST_F(Capture, AFullDiskLeavesNoFileUnderTheFinalName) {
  // /dev/full takes nothing: the PNG of the first frame cannot be written.
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  fs::create_directories(dir / "pngs");
  const int rc = status_of("cd '" + dir.string() + "' && ln -sf /dev/full pngs/frame-000000.png.part && '" +
                           bin + "/retrace' --headless --data '" + data + "' --png-dir pngs --scale 1 2>err.txt");
  EXPECT_EQ(rc, 255);
  EXPECT_NE(read_file(dir / "err.txt").find("capture failed"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "pngs" / "frame-000000.png"));
}

}  // namespace
