// The built program's output files: a symlink in the way is replaced, never followed; an output
// that is an input or another output is refused before the run; two runs to one target leave one
// run's whole file; an early end leaves no temporary behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

bool have_ffmpeg() { return status_of("command -v ffmpeg >/dev/null") == 0; }

// The temporaries the program may have left in a folder tree: ".NAME.XXXXXX.part" (and the
// "NAME.part" of older versions, unless it is a symlink a test planted).
std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 5 && name.ends_with(".part") && !entry.is_symlink()) found.push_back(entry.path().string());
  }
  return found;
}

class Outputs : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!have_content()) GTEST_SKIP() << "no built-in content in " << data;
    dir = fresh_test_folder("retrace_outputs_");
  }
  void copy_content() {
    fs::copy_file(data + "/vastsong.xm", dir / "vastsong.xm", fs::copy_options::overwrite_existing);
    fs::copy_file(data + "/vastel.dat", dir / "vastel.dat", fs::copy_options::overwrite_existing);
  }
  void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

// A symlink to a victim planted at each output's target, or at the name earlier versions used
// for its temporary: the victim keeps its bytes and the target becomes the output itself.
TEST_F(Outputs, SymlinksAtTheTargetOrAtTheOldTemporaryNameAreReplacedNotFollowed) {
  struct Case {
    const char* options;
    const char* target;   // relative to the test folder
    bool needs_ffmpeg;
  };
  const Case cases[] = {
      {"--wav out.wav", "out.wav", false},
      {"--trace t.txt", "t.txt", false},
      {"--dump-frames d.bin", "d.bin", false},
      {"--png-dir pngs --scale 1", "pngs/frame-000000.png", false},
      {"--save-settings", "config/retrace/retrace.ini", false},
      {"--video v.avi", "v.avi", true},
  };
  for (const Case& c : cases) {
    if (c.needs_ffmpeg && !have_ffmpeg()) continue;
    for (const std::string& planted : {std::string(c.target), std::string(c.target) + ".part"}) {
      SCOPED_TRACE(std::string(c.options) + ", symlink at " + planted);
      fs::remove_all(dir);
      fs::create_directories(dir);
      write(dir / "victim", "victim\n");
      fs::create_directories((dir / planted).parent_path());
      fs::create_symlink(dir / "victim", dir / planted);
      const Outcome r = run_in(dir, std::string("--headless --data '") + data + "' --end 1s " + c.options,
                               "XDG_CONFIG_HOME='" + (dir / "config").string() + "'");
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(dir / "victim"), "victim\n");
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.target)));
      EXPECT_GT(fs::file_size(dir / c.target), 7u);
      EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
    }
  }
}

// Compared as files, not as spellings: another path to the same folder, a symlink, a hard link.
// Refused before anything is printed, and the inputs keep their bytes.
TEST_F(Outputs, AnOutputThatIsAnInputOrAnotherOutputIsABadCommandLine) {
  copy_content();
  fs::create_directories(dir / "sub");
  fs::create_directories(dir / "config/retrace");
  write(dir / "config/retrace/retrace.ini", "volume=50\n");
  fs::create_symlink("vastsong.xm", dir / "song-link.xm");
  fs::create_hard_link(dir / "vastel.dat", dir / "archive-link.dat");
  write(dir / "o.txt", "old\n");
  fs::create_symlink("o.txt", dir / "o-link.txt");
  ASSERT_EQ(run_in(dir, "--headless --end 1s --trace replayed.txt").status, 0);
  const std::string config = (dir / "config/retrace/retrace.ini").string();
  struct Case {
    std::string options, message;
  };
  const Case cases[] = {
      {"--headless --trace vastsong.xm", "--trace vastsong.xm: it is the song being played (./vastsong.xm)"},
      {"--headless --wav sub/../vastel.dat", "--wav sub/../vastel.dat: it is the archive being played (./vastel.dat)"},
      {"--headless --data sub/.. --dump-frames ./vastsong.xm",
       "--dump-frames ./vastsong.xm: it is the song being played (sub/../vastsong.xm)"},
      {"--headless --trace song-link.xm", "--trace song-link.xm: it is the song being played (./vastsong.xm)"},
      {"--headless --wav archive-link.dat", "--wav archive-link.dat: it is the archive being played (./vastel.dat)"},
      {"--headless --trace o.wav --wav o.wav", "--trace o.wav and --wav o.wav are the same file"},
      {"--headless --trace o.txt --dump-frames ./o.txt", "--trace o.txt and --dump-frames ./o.txt are the same file"},
      {"--headless --trace o.txt --wav o-link.txt", "--trace o.txt and --wav o-link.txt are the same file"},
      {"--replay replayed.txt --frame-log replayed.txt",
       "--frame-log " + (dir / "replayed.txt").string() + ": it is the trace --replay reads (replayed.txt)"},
      {"--frame-log config/retrace/retrace.ini",
       "--frame-log " + config + ": it is the settings file being read (" + config + ")"},
      {"--headless --save-settings --trace config/retrace/retrace.ini",
       "--trace config/retrace/retrace.ini and --save-settings " + config + " are the same file"},
  };
  const std::string song = read_file(dir / "vastsong.xm"), archive = read_file(dir / "vastel.dat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome r = run_in(dir, c.options, "XDG_CONFIG_HOME='" + (dir / "config").string() + "'");
    EXPECT_EQ(r.status, 2);
    const bool input = c.message.find(": it is ") != std::string::npos;
    EXPECT_EQ(r.err, "retrace: " + c.message + (input ? "; choose another name\n" : "\n"));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir / "vastsong.xm"), song);
    EXPECT_EQ(read_file(dir / "vastel.dat"), archive);
    EXPECT_EQ(read_file(dir / "o.txt"), "old\n");
    EXPECT_EQ(read_file(dir / "config/retrace/retrace.ini"), "volume=50\n");
    EXPECT_TRUE(fs::is_symlink(dir / "song-link.xm"));
  }
}

// Two runs recording different parts to one target at the same time: both succeed and the file is
// the whole output of one of them, byte for byte.
TEST_F(Outputs, TwoRunsToOneTargetLeaveOneRunsWholeFile) {
  struct Case {
    const char* option;
    const char* name;
    bool needs_ffmpeg;
  };
  for (const Case c : {Case{"--wav", "music.wav", false}, Case{"--video", "video.avi", true}}) {
    if (c.needs_ffmpeg && !have_ffmpeg()) continue;
    SCOPED_TRACE(c.option);
    const std::string run = "'" + bin + "/retrace' --headless --data '" + data + "' ";
    const std::string first = run + "--end 6s ", second = run + "--start 30s --end 36s ";
    const std::string name = c.name, option = std::string(c.option) + " ";
    ASSERT_EQ(status_of("cd '" + dir.string() + "' && " + first + option + "a-" + name + " >/dev/null 2>&1 && " +
                        second + option + "b-" + name + " >/dev/null 2>&1"),
              0);
    const std::string a = read_file(dir / ("a-" + name)), b = read_file(dir / ("b-" + name));
    ASSERT_NE(a, b);
    ASSERT_EQ(status_of("cd '" + dir.string() + "' && { (" + first + option + name + " >/dev/null 2>&1; echo $? >1.txt) & (" +
                        second + option + name + " >/dev/null 2>&1; echo $? >2.txt) & wait; }"),
              0);
    EXPECT_EQ(read_file(dir / "1.txt"), "0\n");
    EXPECT_EQ(read_file(dir / "2.txt"), "0\n");
    const std::string both = read_file(dir / name);
    EXPECT_TRUE(both == a || both == b) << both.size() << " bytes, neither run's " << a.size() << " or " << b.size();
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
}

// An early end keeps what each output kept before: the trace with its E line, the frame dump and
// the WAV so far (the shutdown stops the music cleanly), and after Esc the video ffmpeg completed;
// after SIGTERM (or Ctrl+C) the video is discarded. A failure at start-up after the trace was
// opened leaves no temporary behind either.
TEST_F(Outputs, AnEarlyEndLeavesNoTemporaryBehind) {
  const bool video = have_ffmpeg();
  const std::string outputs =
      std::string("--trace t.txt --dump-frames d.bin --wav w.wav --png-dir pngs --scale 1") + (video ? " --video v.avi" : "");
  {
    SCOPED_TRACE("Esc");
    const Outcome r = run_in(dir, "--headless --data '" + data + "' --keys 27@1 " + outputs);
    EXPECT_EQ(r.status, 255) << r.err;
    const std::string trace = read_file(dir / "t.txt");
    EXPECT_TRUE(trace.ends_with("\nE 255\n")) << trace.substr(trace.size() > 40 ? trace.size() - 40 : 0);
    EXPECT_GT(fs::file_size(dir / "d.bin"), 0u);
    EXPECT_EQ(fs::file_size(dir / "d.bin") % (64000 + 768), 0u);
    EXPECT_GT(fs::file_size(dir / "w.wav"), 44u);
    EXPECT_TRUE(fs::exists(dir / "pngs/frame-000000.png"));
    if (video) {
      EXPECT_GT(fs::file_size(dir / "v.avi"), 0u);   // ffmpeg completed what it was sent
    }
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("SIGTERM");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int status = status_of("cd '" + dir.string() + "' && { '" + bin + "/retrace' --headless --data '" + data +
                                 "' " + outputs + " >/dev/null 2>err.txt & p=$!; sleep 1; kill -TERM $p; wait $p; }");
    EXPECT_EQ(status, 255) << read_file(dir / "err.txt");
    EXPECT_TRUE(read_file(dir / "t.txt").ends_with("\nE 255\n"));
    // Interrupted: neither the music nor the video is left half-written under its name.
    EXPECT_FALSE(fs::exists(dir / "w.wav"));
    EXPECT_FALSE(fs::exists(dir / "v.avi"));
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("no ffmpeg");
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(status_of("cd '" + dir.string() + "' && PATH=/nonexistent '" + bin + "/retrace' --headless --data '" + data +
                        "' --trace t.txt --video v.avi 2>/dev/null"),
              1);
    EXPECT_EQ(temporaries_in(dir), std::vector<std::string>{});
  }
}

}  // namespace
