// Recording a headless run: frame timing, frame count, sound length, lossless frames, determinism.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  // The program headless on the built-in content in the test's folder; standard error to err.txt.
  int retrace(const std::string& args) {
    return status_of("cd '" + dir.string() + "' && '" + bin + "/retrace' --headless --data '" + data + "' " + args +
                     " 2>err.txt");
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

// Decoded frames of a video (or numbered PNGs), RGB, one string per frame.
std::vector<std::string> decode_frames(const std::string& input, size_t frame_bytes = 320 * 200 * 3) {
  const std::string all = output_of("ffmpeg -v error -i '" + input + "' -map 0:v -f rawvideo -pix_fmt rgb24 -");
  std::vector<std::string> frames;
  for (size_t at = 0; at + frame_bytes <= all.size(); at += frame_bytes) frames.push_back(all.substr(at, frame_bytes));
  return frames;
}

std::string probe(const std::string& file, const std::string& entries) {
  return output_of("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries + " -of csv=p=0 '" + file + "'");
}

TEST_F(Capture, AviHoldsExactlyThePngFramesAndTheMusic) {
  ASSERT_EQ(retrace("--keys 27@2 --scale 1 --video a.avi --png-dir a --wav a.wav"), 255) << read_file(dir / "err.txt");
  EXPECT_EQ(probe((dir / "a.avi").string(), "codec_name,pix_fmt,width,height,display_aspect_ratio"),
            "zmbv,320,200,4:3,pal8\n");
  const auto video = decode_frames((dir / "a.avi").string());
  const auto pngs = decode_frames((dir / "a" / "frame-%06d.png").string());
  ASSERT_GT(video.size(), 100u);
  ASSERT_EQ(video.size(), pngs.size());
  for (size_t k = 0; k < video.size(); ++k) ASSERT_TRUE(video[k] == pngs[k]) << "frame " << k;
  const std::string pcm = output_of("ffmpeg -v error -i '" + (dir / "a.avi").string() + "' -map 0:a -f s16le -");
  EXPECT_TRUE(pcm == read_file(dir / "a.wav").substr(44)) << "the music differs from the WAV";
}

// Every container, twice: the same bytes; the aspect is flagged 4:3 on 5:6 pixels, or resampled
// (--aspect; --pad: square pixels in a 16:9 frame, as video sites want).
TEST_F(Capture, EachContainerIsByteIdenticalAcrossRunsAndShows43) {
  struct Case {
    std::string name, options, stream;
  };
  for (const Case& c : {Case{"a.mp4", "--scale 2", "640,400,5:6,4:3"}, Case{"a.mkv", "--scale 1", "320,200,5:6,4:3"},
                        Case{"t.mkv", "--height 480 --pad", "854,480,1:1,427:240"},
                        Case{"v.mp4", "--fps 60 --height 720 --pad", "1280,720,1:1,16:9"},
                        Case{"r.mp4", "--scale 1 --aspect", "320,240,1:1,4:3"}}) {
    SCOPED_TRACE(c.name + " " + c.options);
    for (const char* run : {"1", "2"})
      ASSERT_EQ(retrace("--keys 27@1 " + c.options + " --video " + run + c.name), 255) << read_file(dir / "err.txt");
    const std::string first = (dir / ("1" + c.name)).string();
    EXPECT_EQ(probe(first, "width,height,sample_aspect_ratio,display_aspect_ratio"), c.stream + "\n");
    EXPECT_TRUE(read_file(first) == read_file(dir / ("2" + c.name))) << "two recordings differ";
  }
  // The encoder's enlargement and padding give the pixels of the PNG frames, which the program
  // enlarges and pads itself.
  ASSERT_EQ(retrace("--keys 27@1 --height 480 --pad --video p.mkv --png-dir p"), 255);
  const auto video = decode_frames((dir / "p.mkv").string(), 854 * 480 * 3);
  const auto pngs = decode_frames((dir / "p" / "frame-%06d.png").string(), 854 * 480 * 3);
  ASSERT_EQ(video.size(), pngs.size());
  for (size_t k = 0; k < video.size(); ++k) ASSERT_TRUE(video[k] == pngs[k]) << "frame " << k;
}

// At 60 frames a second, frame j shows what stands at j/60 s: the frame of the latest retrace
// at or before then.
TEST_F(Capture, SixtyFramesASecondShowTheRetraceStandingAtEachSixtieth) {
  for (const char* run : {"--fps 60 --video s.avi", "--video r.avi --trace r.txt"})
    ASSERT_EQ(retrace(std::string("--keys 27@2 ") + run), 255) << read_file(dir / "err.txt");
  const auto sixty = decode_frames((dir / "s.avi").string());
  const auto retraces = decode_frames((dir / "r.avi").string());
  // Frames j with j/60 s before the end of the run.
  const long long end = end_time_of(read_file(dir / "r.txt"));
  long long expected = 0;
  while (__int128(expected) * 64 * 25175000 < __int128(end) * 359200 * 60) ++expected;
  ASSERT_EQ(sixty.size(), size_t(expected));
  EXPECT_EQ(probe((dir / "s.avi").string(), "r_frame_rate"), "60/1\n");
  for (size_t j = 0; j < sixty.size(); ++j) {
    const size_t k = size_t(__int128(j) * 25175000 / (60 * 359200));
    ASSERT_LT(k, retraces.size());
    ASSERT_TRUE(sixty[j] == retraces[k]) << "frame " << j << " is not retrace " << k;
  }
  // The music is the whole run's, as at the retrace rate.
  EXPECT_EQ(output_of("ffmpeg -v error -i '" + (dir / "s.avi").string() + "' -map 0:a -f s16le - | md5sum"),
            output_of("ffmpeg -v error -i '" + (dir / "r.avi").string() + "' -map 0:a -f s16le - | md5sum"));
}

TEST_F(Capture, ALowerCrfGivesALargerFileNearerTheLosslessFrames) {
  double psnr[2] = {0, 0};
  uintmax_t size[2] = {0, 0};
  const char* crfs[2] = {"30", "10"};
  for (int i = 0; i < 2; ++i) {
    const std::string name = std::string("c") + crfs[i];
    ASSERT_EQ(retrace(std::string("--keys 27@2 --scale 1 --preset veryfast --crf ") + crfs[i] + " --video " + name +
                        ".mp4 --png-dir " + name), 255) << read_file(dir / "err.txt");
    size[i] = fs::file_size(dir / (name + ".mp4"));
    const std::string report = output_of(
        "ffmpeg -v info -i '" + (dir / (name + ".mp4")).string() + "' -framerate 25175000/359200 -i '" +
        (dir / name / "frame-%06d.png").string() + "' -lavfi '[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr' -f null - 2>&1");
    const size_t at = report.find("average:");
    ASSERT_NE(at, std::string::npos) << report;
    psnr[i] = std::stod(report.substr(at + 8));
  }
  EXPECT_GT(size[1], size[0]);
  EXPECT_GT(psnr[1], psnr[0]);
}

TEST_F(Capture, BadCaptureValuesAreClearErrors) {
  for (const char* args : {"--height 1080 --scale 2", "--height 1081", "--height 100", "--height 1080p", "--pad",
                           "--fps 24", "--fps sixty", "--crf 52", "--crf -1", "--preset quick",
                           "--crf 20 --video x.mkv", "--preset fast --video x.avi", "--video x.webm", "--setup"}) {
    SCOPED_TRACE(args);
    const std::string video = std::string(args).find("--video") == std::string::npos ? " --video x.mp4 " : " ";
    EXPECT_EQ(retrace(video + args), 2);
    EXPECT_FALSE(read_file(dir / "err.txt").empty());
    EXPECT_FALSE(fs::exists(dir / "x.mp4"));
  }
}

TEST_F(Capture, MissingFfmpegIsAClearErrorBeforeTheRun) {
  const int rc = status_of("cd '" + dir.string() + "' && PATH=/nonexistent '" + bin +
                           "/retrace' --headless --data '" + data + "' --video x.mkv 2>err.txt");
  EXPECT_EQ(rc, 1);   // a platform failure before the start
  EXPECT_NE(read_file(dir / "err.txt").find("ffmpeg"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "x.mkv"));
}

}  // namespace
