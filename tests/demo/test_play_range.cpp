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
    return run_in(dir, "--data '" + data_dir + "' " + args, env);
  }
  std::vector<std::string> lines(const std::string& name) {
    std::vector<std::string> out;
    std::ifstream in(dir / name);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path dir;
  std::string data_dir = data;   // the content the runs play
};

// The whole-run trace the --start runs are compared with, one per --keys list.
const std::vector<std::string>& full_trace(PlayRange& t, const std::string& keys) {
  static std::map<std::string, std::vector<std::string>> traces;
  auto& trace = traces[t.data_dir + keys];
  if (trace.empty()) {
    EXPECT_EQ(t.run("--headless --trace full.txt" + keys).status, 0);
    trace = t.lines("full.txt");
  }
  return trace;
}

// A --start run's trace (its statuses, retraces and the CRCs of the frames it presents) is the
// end of the whole run's.
struct StartCase {
  const char* when;
  const char* keys;
  const char* first_status;   // null: any status line
};

void expect_start_traces(PlayRange& t, const std::vector<StartCase>& cases) {
  for (const StartCase& c : cases) {
    SCOPED_TRACE(std::string(c.when) + c.keys);
    const std::vector<std::string>& full = full_trace(t, c.keys);
    const Outcome o = t.run("--headless --trace part.txt --start " + std::string(c.when) + c.keys);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("VaRKO"), std::string::npos);
    std::vector<std::string> part = t.lines("part.txt");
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

TEST_F(PlayRange, StartGivesTheSameTraceAsAWholeRunFromThatPoint) {
  expect_start_traces(*this, {
      {"p0", "", "S 0 0"},        {"p3r17", "", "S 3 17"},          {"p15r0", "", "S 15 0"},
      {"p15", " --keys 49@2", "S 15 0"}, {"p5", " --keys 49@2", "S 15 0"},   // past by the jump
      {"p20", "", "S 20 0"},      {"75.5s", "", nullptr},           {"1:30", "", "S 11 46"},   // 750 rows of 0.12 s
  });
}

// Every other scene's start, and points inside the scenes whose fast-forward leaves frames
// unmade (2-5, 16-20): the frames after them show what the skipped ones left behind. The r9
// points lie just over a second past the end of a group whose frames are then forgotten.
TEST_F(PlayRange, StartAtEverySceneGivesTheSameTraceAsAWholeRun) {
  expect_start_traces(*this, {
      {"p1", "", "S 1 0"},        {"p2", "", "S 2 0"},              {"p4", "", "S 4 0"},
      {"p5", "", "S 5 0"},        {"p6", "", "S 6 0"},              {"p7", "", "S 7 0"},
      {"p8", "", "S 8 0"},        {"p9", "", "S 9 0"},              {"p10", "", "S 10 0"},
      {"p11", "", "S 11 0"},      {"p12", "", "S 12 0"},            {"p13", "", "S 13 0"},
      {"p14", "", "S 14 0"},      {"p16", "", "S 16 0"},            {"p17", "", "S 17 0"},
      {"p18", "", "S 18 0"},      {"p19", "", "S 19 0"},            {"p2r62", "", "S 2 62"},
      {"p4r31", "", "S 4 31"},    {"p16r5", "", "S 16 5"},          {"p19r40", "", "S 19 40"},
      {"p5r9", "", "S 5 9"},      {"p11r9", "", "S 11 9"},          {"p15r9", "", "S 15 9"},
      {"2:30.3", "", nullptr},
  });
}

// The same on a steady song of other lengths and another pace (seeded content without its tempo
// changes, row delays and breaks), where the jumps past the groups of scenes forget their frames.
TEST_F(PlayRange, StartOnAnotherSteadySongGivesTheSameTraceAsAWholeRun) {
  const std::string content = (dir / "steady").string();
  ASSERT_EQ(std::system(("'" + bin + "/retrace-tool' random '" + content + "' --seed 1 --steady > /dev/null").c_str()), 0);
  data_dir = content;
  expect_start_traces(*this, {
      {"p5r9", "", "S 5 9"},   {"p11r8", "", "S 11 8"}, {"p11r9", "", "S 11 9"}, {"p15r9", "", "S 15 9"},
      {"p20", "", "S 20 0"},   {"70", "", nullptr},     {"150", "", nullptr},
  });
}

TEST_F(PlayRange, EndStopsCleanlyWithStatus0AtThatRow) {
  const Outcome o = run("--headless --trace t.txt --end p4r20");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out.find("VaRKO"), std::string::npos) << "no farewell at --end";
  const std::vector<std::string> t = lines("t.txt");
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[t.size() - 3], "S 4 20");
  EXPECT_EQ(t.back(), "E 0");
  // After the natural end, --end changes nothing.
  const Outcome late = run("--headless --end p20r63");
  EXPECT_EQ(late.status, 0);
  EXPECT_NE(late.out.find("VaRKO"), std::string::npos);
}

TEST_F(PlayRange, ACaptureHoldsJustThePartAskedFor) {
  // Positions 2 to 3 are 64 rows of 0.12 s: 7.68 s, 538.26 retraces.
  const Outcome o = run("--headless --start p2 --end p3 --png-dir png --wav part.wav --scale 1");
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
    const Outcome v = run(std::string("--headless --start p2 --end p3 --scale 1 --png-dir png --wav part.wav --video ") +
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
  ASSERT_EQ(run("--headless --end p2 --wav loud.wav").status, 0);
  ASSERT_EQ(run("--headless --end p2 --wav quiet.wav --volume 10").status, 0);
  EXPECT_EQ(read_file(dir / "loud.wav"), read_file(dir / "quiet.wav"));
}

// Every spelling of one time starts the run at the same status read; so does the position
// and row that begins there.
TEST_F(PlayRange, EverySpellingOfAPointStartsAtTheSameRead) {
  std::vector<std::string> first;
  for (const char* when : {"1:30", "90", "90s", "01:30", "0:01:30", "1:30.000", "p11r46"}) {
    SCOPED_TRACE(when);
    const Outcome o = run(std::string("--headless --trace t.txt --end 1:32 --start ") + when);
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::string> t = lines("t.txt");
    ASSERT_GT(t.size(), 10u);
    EXPECT_EQ(t.front(), std::string("A ") + when + " 1:32");
    t.erase(t.begin());
    EXPECT_EQ(t.front(), "S 11 46");
    if (first.empty()) first = t;
    else EXPECT_TRUE(t == first) << "not the trace of --start 1:30";
  }
}

TEST_F(PlayRange, BadPointsAreRefusedWithStatus2) {
  struct Case {
    std::string args;
    std::string message;   // a part of the message
  };
  const std::string spellings = ": expected a time (1:30, 1:02:03, 90 or 90.5s) or a music position (p15 or p15r32), got ";
  const Case cases[] = {
      {"--start 5x", "--start" + spellings + "\"5x\""},
      {"--start :30", "--start" + spellings + "\":30\""},
      {"--end 1:2:3", "--end" + spellings + "\"1:2:3\""},
      {"--start 1:30s", "--start" + spellings},
      {"--start p3r", "--start" + spellings},
      // The old POS:ROW: a colon is minutes and seconds now, and the message says so.
      {"--start 15:0", "--start" + spellings + "\"15:0\"; a colon means minutes and seconds: for position 15 row 0 write p15r0"},
      {"--start 3:17", "--start 3:17 is past the end of the song (2:41.28); a colon means minutes and seconds: "
                       "for position 3 row 17 write p3r17"},
      {"--start p99", "--start p99r0 is not in the song (positions 0 to 20)"},
      {"--start p20r64", "--start p20r64 is not in the song"},
      {"--end p21", "--end p21r0 is not in the song"},
      {"--start p5 --end p4r63", "--end p4r63 is not after --start p5r0"},
      {"--start p5 --end p5", "--end p5r0 is not after --start p5r0"},
      {"--start 30s --end 20s", "--end 0:20 is not after --start 0:30"},
      {"--start 1:30 --end 1:00", "--end 1:00 is not after --start 1:30\n"},
      {"--end 0:00", "--end 0:00 is not after the beginning"},
      {"--end 0", "--end 0:00 is not after the beginning"},
      {"--end p0r0", "--end p0r0 is not after the beginning"},
      {"--start p20r62", "--start p20r62 is not before the end of the last scene (p20r62)"},
      {"--start 9999s", "--start 2:46:39 is past the end of the song"},
      {"--start " + std::string(40, '1'), "--start" + spellings + "a text of 40 bytes"},
      {"--volume 101", "--volume"},
      {"--replay none.txt --start p1", "--replay takes only --data beside it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = run("--headless " + c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("retrace: " + c.message), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
}

TEST_F(PlayRange, SettingsFileIsReadForWindowRunsOnlyAndBadLinesAreNamedAndIgnored) {
  const fs::path config = dir / "config";
  const std::string env = "XDG_CONFIG_HOME='" + config.string() + "' ";
  // Saved from a command line, then read back.
  ASSERT_EQ(run("--headless --end p0r2 --save-settings --volume 40 --scale 2 --interpolation linear "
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

  // A bad line is named with the file and ignored; the run plays with the file's other lines
  // (here the last, which sets the interpolation the sound line names).
  const std::string sound = "Using SDL2 audio (dummy), 44100 Hz, nearest interpolation\n";
  const std::string window_env = env + "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ";
  struct Case {
    std::string text;
    std::string message;   // empty: none
  };
  const std::string ignored = "; the line is ignored\n";
  const Case cases[] = {
      {"# mine\nvolume=40\nloudness=3\n", "retrace.ini:3: unknown setting \"loudness\""},
      {"scale = 17\n", "retrace.ini:1: bad value \"17\" for scale (expected a whole number 1..16)" + ignored},
      {"\n\nfullscreen=maybe\n", "retrace.ini:3: bad value \"maybe\" for fullscreen"},
      {"interpolation=\"cubic\"\n", "retrace.ini:1: bad value \"cubic\" for interpolation"},
      {"[video]\n", "retrace.ini:1: expected key=value, got \"[video]\"" + ignored},
      {"audio-buffer=1000\n", "retrace.ini:1: bad value \"1000\" for audio-buffer"},
      {"volume=5\nav-offset=-501\n", "retrace.ini:2: bad value \"-501\" for av-offset"},
      // What the file holds is quoted with its control bytes escaped, and cut.
      {"lou\x1b[2Jdness=3\n", "retrace.ini:1: unknown setting \"lou\\x1b[2Jdness\" (known: "},
      {"scale=\x1b]0;title\x07\n", "retrace.ini:1: bad value \"\\x1b]0;title\\x07\" for scale"},
      {"\x9b\"x\"\n", "retrace.ini:1: expected key=value, got \"\\x9b\\\"x\\\"\"" + ignored},
      {"volume=5\n" + std::string(200, 'k') + "=1\n",
       "retrace.ini:2: unknown setting \"" + std::string(80, 'k') + "\"... (known: "},
      // A trailing comment begins at a # after a space, outside quotes.
      {"scale=2 # larger\n[default] # the section CLI11 writes\nvolume = 40\t# quieter\n# all\n; old\n", ""},
      {"interpolation=\"linear # not a comment\"\n", "retrace.ini:1: bad value \"linear # not a comment\""},
      {"scale=2#3\n", "retrace.ini:1: bad value \"2#3\" for scale"},
      // A setting of the file that no check of its own catches: the screenshot folder.
      {"screenshot-dir=/nonexistent/shots\n",
       "retrace.ini: screenshot-dir /nonexistent/shots: the folder /nonexistent does not exist; the setting is ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(config / "retrace" / "retrace.ini") << c.text << "interpolation=nearest # after the case\n";
    // A window run reads it (SDL's offscreen driver stands in for a display)...
    const Outcome window = run("--end p0r2", window_env);
    EXPECT_EQ(window.status, 0) << window.err;
    EXPECT_EQ(window.out.substr(0, sound.size()), sound);
    if (c.message.empty()) {
      EXPECT_EQ(window.err, "");
    } else {
      EXPECT_NE(window.err.find("retrace: " + (config / "retrace" / "").string() + c.message), std::string::npos)
          << window.err;
    }
    EXPECT_EQ(window.err.find_first_of("\x1b\x07\x9b"), std::string::npos) << window.err;
    // ...a headless one never does.
    const Outcome quiet = run("--headless --end p0r2", env);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
  }
  // A settings file that cannot be read is named and left out too.
  fs::remove(config / "retrace" / "retrace.ini");
  fs::create_directory(config / "retrace" / "retrace.ini");
  const Outcome folder = run("--end p0r2", window_env);
  EXPECT_EQ(folder.status, 0) << folder.err;
  EXPECT_NE(folder.err.find("retrace.ini: cannot be read: "), std::string::npos) << folder.err;
  EXPECT_NE(folder.err.find("; the file is ignored\n"), std::string::npos) << folder.err;
  fs::remove(config / "retrace" / "retrace.ini");

  // Given on the command line, a key of the file is not even checked.
  std::ofstream(config / "retrace" / "retrace.ini") << "scale=99\n";
  const Outcome given = run("--scale 1 --end p0r2", window_env);
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.err, "");

  // --save-settings is one of the early path checks: a file where a folder must be made.
  std::ofstream(dir / "plain") << "x";
  const Outcome blocked = run("--headless --end p0r2 --save-settings", "XDG_CONFIG_HOME='" + (dir / "plain").string() + "' ");
  EXPECT_EQ(blocked.status, 2);
  EXPECT_NE(blocked.err.find("retrace: --save-settings "), std::string::npos) << blocked.err;
  EXPECT_EQ(blocked.out, "");
}

}  // namespace
