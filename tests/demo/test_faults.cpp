// The built program on damaged or missing input and in a hostile environment: every case ends
// with a clear message and the documented status, never a crash, and leaves no file under a
// capture's final name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

class Faults : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!have_content()) GTEST_SKIP() << "no built-in content in " << data;
    dir = fresh_test_folder("retrace_faults_");
  }
  void copy_content() {
    fs::copy_file(data + "/vastsong.xm", dir / "vastsong.xm", fs::copy_options::overwrite_existing);
    fs::copy_file(data + "/vastel.dat", dir / "vastel.dat", fs::copy_options::overwrite_existing);
  }
  void truncate(const std::string& name, size_t bytes) {
    const std::string all = read_file(fs::path(data) / name);
    std::ofstream(dir / name, std::ios::binary | std::ios::trunc).write(all.data(), std::streamsize(bytes));
  }
};

TEST_F(Faults, MissingSongEndsThroughThePlayerBeforeTheArchiveIsRead) {
  // Neither file: the player's report comes first, and the archive is never opened; the folders
  // searched for the pair follow.
  const Outcome r = run_in(dir, "--headless");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "retrace: music player: cannot read the module: cannot open \"vastsong.xm\": "
                   "No such file or directory\n"
                   "retrace: vastsong.xm and vastel.dat were looked for in the current folder, "
                   "/nonexistent/retrace\n"
                   "retrace: run from build/data, pass --data DIR, or make the built-in content with "
                   "`retrace-tool assets DIR`\n");
  EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
}

// A file in place that cannot be read: one without read permission (root reads it anyway, so
// only as another user).
TEST_F(Faults, UnreadableFilesAreReportedNotCrashedOn) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads files without permission";
  struct Case {
    const char* name;
    const char* stream;     // "out" or "err"
    const char* message;
  };
  const Case cases[] = {
      {"vastsong.xm", "err", "retrace: music player: cannot read the module: cannot open \"vastsong.xm\": Permission denied"},
      {"vastel.dat", "out", "\nvastel.dat not found!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " without permission");
    copy_content();
    chmod((dir / c.name).c_str(), 0);
    const Outcome r = run_in(dir, "--headless --cp437 --trace t.txt");
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE((std::string(c.stream) == "out" ? r.out : r.err).find(c.message), std::string::npos)
        << "out: " << r.out << "\nerr: " << r.err;
    EXPECT_EQ(read_file(dir / "t.txt"), "E 255\n");   // before the graphics mode
    fs::remove_all(dir / c.name);
  }
}

// A named pipe, a folder or a device in place of the song, the archive or the settings file is
// refused at once, without waiting for a writer: the song and the archive as unreadable data
// files (255, before the graphics mode), the settings file as a bad one (2, before any window).
TEST_F(Faults, InputsThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  struct Kind {
    const char* name;
    const char* what;
  };
  const Kind kinds[] = {
      {"named pipe", "it is a named pipe, not a regular file"},
      {"folder", "it is a folder, not a regular file"},
      {"device", "it is a character device, not a regular file"},
  };
  struct Input {
    const char* file;       // in dir, or in dir/config/retrace for the settings file
    int status;
    const char* stream;     // "out" or "err"
    std::string message;    // followed by the kind's text
    const char* after;      // what follows the kind's text
  };
  const fs::path settings = dir / "config" / "retrace" / "retrace.ini";
  const Input inputs[] = {
      {"vastsong.xm", 255, "err", "retrace: music player: cannot read the module: cannot open \"vastsong.xm\": ", "\n"},
      {"vastel.dat", 255, "out", "\nvastel.dat cannot be read: ", "\n"},
      // A settings file that cannot be read is reported and left out: the run plays.
      {"retrace.ini", 0, "err", "retrace: " + settings.string() + ": cannot be read: ", "; the file is ignored\n"},
  };
  for (const Input& input : inputs) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(std::string(input.file) + " as a " + kind.name);
      copy_content();
      fs::remove_all(dir / "config");
      fs::create_directories(settings.parent_path());
      const fs::path path = std::string(input.file) == "retrace.ini" ? settings : dir / input.file;
      fs::remove(path);
      if (std::string(kind.name) == "named pipe") ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      else if (std::string(kind.name) == "folder") fs::create_directory(path);
      else fs::create_symlink("/dev/null", path);
      // The settings file is read by window runs only; SDL's offscreen driver stands in for a display.
      const bool window = std::string(input.file) == "retrace.ini";
      const Outcome r = run_in(dir, std::string(window ? "--end p0r2 " : "--headless ") + "--cp437 --trace t.txt",
                               "XDG_CONFIG_HOME='" + (dir / "config").string() + "' " +
                                   (window ? "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " : ""),
                               30);
      EXPECT_EQ(r.status, input.status) << r.err;
      EXPECT_NE((std::string(input.stream) == "out" ? r.out : r.err).find(input.message + kind.what + input.after),
                std::string::npos)
          << "out: " << r.out << "\nerr: " << r.err;
      if (!window) {
        EXPECT_EQ(read_file(dir / "t.txt"), "E 255\n");   // before the graphics mode
      }
      fs::remove_all(path);
    }
  }
}

TEST_F(Faults, TruncatedArchiveEndsBeforeTheGraphicsMode) {
  struct Case {
    size_t bytes;
    const char* message;
  };
  const size_t size = fs::file_size(fs::path(data) / "vastel.dat");
  const Case cases[] = {
      {0, "\nvastel.dat is damaged: the header is cut short\n"},
      {13, "\nvastel.dat is damaged: the header is cut short\n"},
      {100, "\nvastel.dat is damaged: the directory ends at "},
      {size / 2, " is damaged: its data (offset "},
      {size - 1, " is damaged: its data (offset "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("archive cut to " + std::to_string(c.bytes) + " bytes");
    copy_content();
    truncate("vastel.dat", c.bytes);
    const Outcome r = run_in(dir, "--headless --cp437 --trace t.txt");
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("VaRKO"), std::string::npos);
    EXPECT_EQ(read_file(dir / "t.txt"), "E 255\n");
  }
}

TEST_F(Faults, NoDisplayNamesHeadlessAndEndsCleanly) {
  copy_content();
  const Outcome r = run_in(dir, "", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy", 60);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

// Real time with SDL's dummy video driver (no X server needed) and an audio driver that does
// not exist: a warning, then a silent run on the system clock that the Esc at 2 s ends.
TEST_F(Faults, NoAudioDeviceWarnsAndPlaysSilently) {
  copy_content();
  const Outcome r = run_in(dir, "--keys 27@2 --trace t.txt", "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=nonexistent", 30);
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_NE(r.err.find("no audio device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("playing silently"), std::string::npos) << r.err;
  const std::string trace = read_file(dir / "t.txt");
  EXPECT_NE(trace.find("\nK 27\n"), std::string::npos);
  EXPECT_NE(trace.find("\nP "), std::string::npos);   // frames were presented
}

// Output that cannot be written: each case fails with a message and status 255, removes its
// temporary and leaves what stood under the final name untouched. The disk fills up through the
// file size limit (RLIMIT_FSIZE: 10 KiB, with SIGXFSZ ignored, writes past it fail as on a full
// disk); a device is written in place (/dev/full).
TEST_F(Faults, FullDiskIsAnErrorAndLeavesTheFinalNameUntouched) {
  const bool ffmpeg = std::system("command -v ffmpeg >/dev/null") == 0;
  struct Case {
    std::string options, target, message;
    bool limited, needs_ffmpeg;
  };
  const Case cases[] = {
      {"--trace out.txt", "out.txt", "retrace: cannot write the trace (disk full?)", true, false},
      {"--dump-frames out.bin", "out.bin", "retrace: cannot write the frame dump (disk full?)", true, false},
      {"--wav out.wav", "out.wav", "retrace: cannot write the music to", true, false},
      {"--png-dir pngs --scale 4", "pngs/frame-000000.png", "retrace: capture failed: cannot write", true, false},
      {"--video out.avi", "out.avi", "retrace: capture failed", true, true},
      {"--trace /dev/full", "", "retrace: cannot write the trace (disk full?)", false, false},
      {"--dump-frames /dev/full", "", "retrace: cannot write the frame dump (disk full?)", false, false},
  };
  const std::string limited = "sh -c 'trap \"\" XFSZ; ulimit -f 20; exec \"$@\"' limited";
  copy_content();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    if ((c.needs_ffmpeg && !ffmpeg) || (!c.limited && !fs::exists("/dev/full"))) continue;
    fs::remove_all(dir / "pngs");
    fs::create_directories(dir / "pngs");
    if (!c.target.empty()) std::ofstream(dir / c.target) << "old\n";
    const Outcome r = run_in(dir, "--headless --end 5s " + c.options, c.limited ? limited : "");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (!c.target.empty()) {
      EXPECT_EQ(read_file(dir / c.target), "old\n");
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
}

// ffmpeg itself runs out of space: a tmpfs of 200 KiB mounted in a private mount namespace
// (root only), so nothing outside the test sees it.
TEST_F(Faults, VideoOntoAFullDiskFailsAndLeavesNoFinalFile) {
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "needs root and mount namespaces";
  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  copy_content();
  fs::create_directories(dir / "small");
  std::ofstream(dir / "full.sh") << "mount -t tmpfs -o size=200k tmpfs small && cd small && '" << bin
                                 << "/retrace' --headless --data .. --video x.mkv >../stdout.txt 2>../stderr.txt\n"
                                 << "echo $? >../status.txt\nls -A >../left.txt\n";
  const int rc = std::system(("cd '" + dir.string() + "' && timeout -s KILL 120 unshare -m sh full.sh").c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  EXPECT_EQ(read_file(dir / "status.txt"), "255\n");
  EXPECT_NE(read_file(dir / "stderr.txt").find("capture failed"), std::string::npos) << read_file(dir / "stderr.txt");
  const std::string left = read_file(dir / "left.txt");
  EXPECT_EQ(("\n" + left).find("\nx.mkv\n"), std::string::npos) << left;
}

}  // namespace
