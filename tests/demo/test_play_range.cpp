// --start, --end, --volume and the remembered settings, end to end on the built-in content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

class PlayRange : public ::testing::Test {
 public:
  void SetUp() override {
    if (!fs::exists(data + "/vastel.dat") || !fs::exists(data + "/vastsong.xm"))
      GTEST_SKIP() << "no built-in content in " << data;
    dir = fs::path(RETRACE_BINARY_DIR) / "test-files" /
          ("retrace_range_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  Outcome run(const std::string& args, const std::string& env = "") {
    return run_in(dir, "--data '" + data + "' " + args, env);
  }
  std::vector<std::string> lines(const std::string& name) {
    std::vector<std::string> out;
    std::ifstream in(dir / name);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path dir;
};

// The whole-run trace the --start runs are compared with, one per --keys list.
const std::vector<std::string>& full_trace(PlayRange& t, const std::string& keys) {
  static std::map<std::string, std::vector<std::string>> traces;
  auto& trace = traces[keys];
  if (trace.empty()) {
    EXPECT_EQ(t.run("--headless --trace full.txt" + keys).status, 0);
    trace = t.lines("full.txt");
  }
  return trace;
}

TEST_F(PlayRange, StartGivesTheSameTraceAsAWholeRunFromThatPoint) {
  struct Case {
    const char* when;
    const char* keys;
    const char* first_status;
  };
  const Case cases[] = {
      {"0:0", "", "S 0 0"},        {"3:17", "", "S 3 17"},         {"15:0", "", "S 15 0"},
      {"15:0", " --keys 49@2", "S 15 0"}, {"5:0", " --keys 49@2", "S 15 0"},   // past by the jump
      {"20:0", "", "S 20 0"},      {"75.5s", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.when) + c.keys);
    const std::vector<std::string>& full = full_trace(*this, c.keys);
    const Outcome o = run("--headless --trace part.txt --start " + std::string(c.when) + c.keys);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("VaRKO"), std::string::npos);
    std::vector<std::string> part = lines("part.txt");
    ASSERT_FALSE(part.empty());
    // The first line names the start point, for the replay.
    EXPECT_EQ(part.front(), "A " + std::string(c.when) + " -");
    part.erase(part.begin());
    ASSERT_LE(part.size(), full.size());
    if (c.first_status) EXPECT_EQ(part.front(), c.first_status);
    else EXPECT_EQ(part.front().substr(0, 2), "S ");
    EXPECT_TRUE(std::equal(part.begin(), part.end(), full.end() - long(part.size())))
        << "not the end of the whole run's trace";
  }
}

TEST_F(PlayRange, EndStopsCleanlyWithStatus0AtThatRow) {
  const Outcome o = run("--headless --trace t.txt --end 4:20");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("VaRKO"), std::string::npos) << "no farewell at --end";
  const std::vector<std::string> t = lines("t.txt");
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[t.size() - 3], "S 4 20");
  EXPECT_EQ(t.back(), "E 0");
  // After the natural end, --end changes nothing.
  const Outcome late = run("--headless --end 20:63");
  EXPECT_EQ(late.status, 0);
  EXPECT_NE(late.out.find("VaRKO"), std::string::npos);
}

TEST_F(PlayRange, ACaptureHoldsJustThePartAskedFor) {
  // Positions 2:0 to 3:0 are 64 rows of 0.12 s: 7.68 s, 538.26 retraces.
  const Outcome o = run("--headless --start 2:0 --end 3:0 --png-dir png --wav part.wav --scale 1");
  ASSERT_EQ(o.status, 0) << o.err;
  size_t frames = 0;
  for (const auto& e : fs::directory_iterator(dir / "png")) frames += e.path().extension() == ".png";
  EXPECT_NEAR(double(frames), 538.3, 1.5);
  EXPECT_TRUE(fs::exists(dir / "png" / "frame-000000.png"));
  const auto wav_frames = (fs::file_size(dir / "part.wav") - 44) / 4;
  EXPECT_NEAR(double(wav_frames), 7.68 * 44100, 44100 * 0.02);

  // Each container holds the same part: as many frames as the PNG frames of the same run, and the
  // music of its WAV (sample for sample where the audio is lossless).
  if (status_of("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) return;
  struct Case {
    const char* video;
    const char* more;      // further options
    double frames;         // expected, +-1.5
    bool exact_music;
  };
  const Case cases[] = {
      {"part.avi", "", 538.3, true},
      {"part.mkv", " --fps 60", 460.8, true},
      {"part.mp4", " --fps 30 --crf 30 --preset ultrafast", 230.4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    fs::remove_all(dir / "png");
    fs::remove(dir / "part.wav");
    const Outcome v = run(std::string("--headless --start 2:0 --end 3:0 --scale 1 --png-dir png --wav part.wav --video ") +
                          c.video + c.more);
    ASSERT_EQ(v.status, 0) << v.err;
    size_t pngs = 0;
    for (const auto& e : fs::directory_iterator(dir / "png")) pngs += e.path().extension() == ".png";
    EXPECT_NEAR(double(pngs), c.frames, 1.5);
    const std::string file = (dir / c.video).string();
    const std::string counted = output_of("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                          "stream=nb_read_frames -of csv=p=0 '" + file + "'");
    EXPECT_EQ(counted, std::to_string(pngs) + "\n");
    const std::string music = output_of("ffmpeg -v error -i '" + file + "' -map 0:a -f s16le -ac 2 -ar 44100 -");
    const std::string wav = read_file(dir / "part.wav").substr(44);
    if (c.exact_music) EXPECT_TRUE(music == wav) << "the music differs from the WAV of the same part";
    else EXPECT_NEAR(double(music.size()) / 4, double(wav.size()) / 4, 44100 * 0.05);
  }
}

TEST_F(PlayRange, VolumeNeverChangesTheWav) {
  ASSERT_EQ(run("--headless --end 2:0 --wav loud.wav").status, 0);
  ASSERT_EQ(run("--headless --end 2:0 --wav quiet.wav --volume 10").status, 0);
  EXPECT_EQ(read_file(dir / "loud.wav"), read_file(dir / "quiet.wav"));
}

TEST_F(PlayRange, BadPointsAreRefusedWithStatus2) {
  const char* bad[] = {"--start 5x", "--start :3", "--end 1:2:3", "--start 99:0", "--start 20:64",
                       "--end 21:0", "--start 5:0 --end 4:63", "--start 5:0 --end 5:0", "--start 30s --end 20s",
                       "--start 20:62", "--start 9999s", "--volume 101", "--replay none.txt --start 1:0"};
  for (const char* args : bad) {
    SCOPED_TRACE(args);
    const Outcome o = run(std::string("--headless ") + args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("retrace: --"), std::string::npos) << o.err;
  }
}

TEST_F(PlayRange, SettingsFileIsReadForWindowRunsOnlyAndBadLinesAreNamed) {
  const fs::path config = dir / "config";
  const std::string env = "XDG_CONFIG_HOME='" + config.string() + "' ";
  // Saved from a command line, then read back.
  ASSERT_EQ(run("--headless --end 0:2 --save-settings --volume 40 --scale 2 --interpolation linear "
                "--audio-buffer 1024 --av-offset -20",
                env)
                .status,
            0);
  const std::string saved = read_file(config / "retrace" / "retrace.ini");
  EXPECT_NE(saved.find("volume=40\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("audio-buffer=1024\n"), std::string::npos);
  EXPECT_NE(saved.find("av-offset=-20\n"), std::string::npos);
  EXPECT_NE(saved.find("scale=2\n"), std::string::npos);
  EXPECT_NE(saved.find("interpolation=\"linear\"\n"), std::string::npos);
  EXPECT_NE(saved.find("fullscreen=false\n"), std::string::npos);

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"# mine\nvolume=40\nloudness=3\n", "retrace.ini:3: unknown setting \"loudness\""},
      {"scale = 17\n", "retrace.ini:1: bad value \"17\" for scale"},
      {"\n\nfullscreen=maybe\n", "retrace.ini:3: bad value \"maybe\" for fullscreen"},
      {"interpolation=\"cubic\"\n", "retrace.ini:1: bad value \"cubic\" for interpolation"},
      {"[video]\n", "retrace.ini:1: expected key=value"},
      {"audio-buffer=1000\n", "retrace.ini:1: bad value \"1000\" for audio-buffer"},
      {"volume=5\nav-offset=-501\n", "retrace.ini:2: bad value \"-501\" for av-offset"},
      // What the file holds is quoted with its control bytes escaped, and cut.
      {"lou\x1b[2Jdness=3\n", "retrace.ini:1: unknown setting \"lou\\x1b[2Jdness\" (known: "},
      {"scale=\x1b]0;title\x07\n", "retrace.ini:1: bad value \"\\x1b]0;title\\x07\" for scale"},
      {"\x9b\"x\"\n", "retrace.ini:1: expected key=value, got \"\\x9b\\\"x\\\"\"\n"},
      {"volume=5\n" + std::string(200, 'k') + "=1\n",
       "retrace.ini:2: unknown setting \"" + std::string(80, 'k') + "\"... (known: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(config / "retrace" / "retrace.ini") << c.text;
    // A window run reads it (the error comes before any window opens)...
    const Outcome window = run("--end 0:2", env + "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ");
    EXPECT_EQ(window.status, 2);
    EXPECT_NE(window.err.find(c.message), std::string::npos) << window.err;
    EXPECT_EQ(window.err.find_first_of("\x1b\x07\x9b"), std::string::npos) << window.err;
    // ...a headless one never does.
    EXPECT_EQ(run("--headless --end 0:2", env).status, 0);
  }
  // Given on the command line, a key of the file is not even checked (SDL's offscreen driver
  // stands in for a display).
  std::ofstream(config / "retrace" / "retrace.ini") << "scale=99\n";
  EXPECT_EQ(run("--scale 1 --end 0:2", env + "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ").status, 0);

  // --save-settings is one of the early path checks: a file where a folder must be made.
  std::ofstream(dir / "plain") << "x";
  const Outcome blocked = run("--headless --end 0:2 --save-settings", "XDG_CONFIG_HOME='" + (dir / "plain").string() + "' ");
  EXPECT_EQ(blocked.status, 2);
  EXPECT_NE(blocked.err.find("retrace: --save-settings "), std::string::npos) << blocked.err;
  EXPECT_EQ(blocked.out, "");
}

}  // namespace
