// Output files: a hidden temporary beside the target, made exclusively with a normal file's mode,
// renamed over the target (a symlink there replaced, not followed) or removed; a pipe or device
// written in place; a temporary the program did not finish is removed when it exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "capture/png_file.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OutputFileTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("retrace-output-file-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

TEST_F(OutputFileTest, TheTemporaryIsHiddenBesideTheTargetUniqueAndRenamedOverIt) {
  const std::string target = (dir / "out.wav").string();
  std::ofstream(target) << "old\n";
  OutputFile a, b;
  ASSERT_TRUE(output_create(a, target));
  ASSERT_TRUE(output_create(b, target));
  EXPECT_EQ(a.path, target);
  EXPECT_NE(a.temp, b.temp);
  for (const OutputFile* out : {&a, &b}) {
    const std::string name = fs::path(out->temp).filename().string();
    EXPECT_EQ(fs::path(out->temp).parent_path(), dir);
    EXPECT_TRUE(name.starts_with(".out.wav.") && name.ends_with(".part") && name.size() == 20) << name;
    EXPECT_EQ(out->written, out->temp);
  }
  const mode_t mask = umask(0);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(a.temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  std::fputs("first\n", a.file);
  std::fputs("second\n", b.file);
  EXPECT_EQ(read_file(target), "old\n");   // nothing reaches the target before the commit
  EXPECT_TRUE(output_commit(b));
  EXPECT_EQ(read_file(target), "second\n");
  output_discard(a);
  EXPECT_EQ(read_file(target), "second\n");
  EXPECT_EQ(names(), std::vector<std::string>{"out.wav"});
}

// The two ways a file reaches its target: an output file, and a PNG (capture frames, screenshots).
TEST_F(OutputFileTest, ASymlinkAtTheTargetIsReplacedNotFollowed) {
  const auto by_output_file = [](const std::string& path) {
    OutputFile out;
    return output_create(out, path) && std::fputs("new\n", out.file) >= 0 && output_commit(out);
  };
  const auto by_png = [](const std::string& path) {
    const std::vector<uint8_t> rgb(4 * 3, 200);
    return save_png_file(path, rgb.data(), 2, 2);
  };
  for (const auto& write : {std::function<bool(const std::string&)>(by_output_file), std::function<bool(const std::string&)>(by_png)}) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "victim") << "victim\n";
    fs::create_symlink(dir / "victim", dir / "target");
    ASSERT_TRUE(write((dir / "target").string()));
    EXPECT_EQ(read_file(dir / "victim"), "victim\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "target")));
    EXPECT_EQ(names(), (std::vector<std::string>{"target", "victim"}));
  }
}

// Without replace, a commit only makes a name that is not there yet: an existing file, or a
// symlink even to nothing, stays as it was, and the temporary goes.
TEST_F(OutputFileTest, ACommitWithoutReplaceOnlyMakesANewName) {
  const auto commit_new = [](const std::string& path) {
    OutputFile out;
    return output_create(out, path) && std::fputs("new\n", out.file) >= 0 && output_commit(out, false);
  };
  ASSERT_TRUE(commit_new((dir / "fresh").string()));
  EXPECT_EQ(read_file(dir / "fresh"), "new\n");

  std::ofstream(dir / "kept") << "old\n";
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  for (const char* name : {"kept", "dangling"}) {
    errno = 0;
    EXPECT_FALSE(commit_new((dir / name).string())) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(read_file(dir / "kept"), "old\n");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "fresh", "kept"}));
}

TEST_F(OutputFileTest, APipeOrADeviceIsWrittenInPlace) {
  OutputFile null;
  ASSERT_TRUE(output_create(null, "/dev/null"));
  EXPECT_EQ(null.temp, "");
  EXPECT_EQ(null.written, "/dev/null");
  EXPECT_TRUE(output_commit(null));
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  OutputFile piped;
  ASSERT_TRUE(output_create(piped, "/dev/fd/" + std::to_string(fds[1])));
  close(fds[1]);
  std::fputs("through the pipe\n", piped.file);
  EXPECT_TRUE(output_commit(piped));
  char text[64] = {};
  EXPECT_EQ(read(fds[0], text, sizeof text - 1), 17);
  EXPECT_STREQ(text, "through the pipe\n");
  close(fds[0]);
}

TEST_F(OutputFileTest, AnUnfinishedTemporaryIsRemovedWhenTheProgramExits) {
  const std::string target = (dir / "trace.txt").string();
  EXPECT_EXIT(
      {
        OutputFile out;
        if (!output_create(out, target) || !fs::exists(out.temp)) std::exit(1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(names(), std::vector<std::string>{});
}

}  // namespace
