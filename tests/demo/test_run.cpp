// End-to-end runs of the built program, headless, on the built-in content.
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

// Wipes and rebuilds the folder on every call, so no trace of an earlier run can be read by
// mistake. Each test passes its own name because two tests sharing one would delete each other's
// files when run at the same time. Passing false leaves that content file out.
fs::path fresh_dir(const std::string& name, bool with_song = true, bool with_archive = true) {
  fs::path dir = fs::path(RETRACE_BINARY_DIR) / "test-files" / ("retrace_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (with_song) fs::copy_file(data + "/vastsong.xm", dir / "vastsong.xm");
  if (with_archive) fs::copy_file(data + "/vastel.dat", dir / "vastel.dat");
  return dir;
}

// Trailing newlines are skipped first, then the search goes back to the newline before them: for
// "G\nE 0\n" end is 4 and start is 1, which gives "E 0". Text with no earlier newline is returned
// from its beginning.
std::string last_line(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class Demo : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here keeps the test body from running, where fresh_dir would throw on copying a file
    // that is not there.
    if (!fs::exists(data + "/vastel.dat") || !fs::exists(data + "/vastsong.xm"))
      GTEST_SKIP() << "no built-in content in " << data;
  }
};

TEST_F(Demo, WholeRunEndsWithTheFarewellAndIsDeterministic) {
  const fs::path dir = fresh_dir("whole");
  const Outcome a = run_in(dir, "--headless --cp437 --trace a.txt");
  ASSERT_EQ(a.status, 0) << a.err;
  // In code page 437 the byte 84 hex is ä and 94 hex is ö.
  const std::string greeting = "\ntalo, jossa on seitsem\x84n kerrosta.";
  EXPECT_NE(a.out.find(greeting), std::string::npos);
  // The farewell is 19 bytes with one byte a letter; in UTF-8 its ö and two ä would make it 22.
  EXPECT_EQ(a.out.substr(a.out.size() - 19), "\nVaRKO sy\x94 teij\x84t!\n");
  const std::string trace = read_file(dir / "a.txt");
  EXPECT_EQ(trace.substr(0, 2), "G\n");
  EXPECT_EQ(last_line(trace), "E 0");
  EXPECT_NE(trace.find("\nX\n"), std::string::npos);
  EXPECT_NE(trace.find("\nV "), std::string::npos);   // the final picture, copied straight to the screen

  const Outcome b = run_in(dir, "--headless --cp437 --trace b.txt");
  ASSERT_EQ(b.status, 0);
  // Compared inside EXPECT_TRUE so that a failure does not print both whole traces.
  EXPECT_TRUE(trace == read_file(dir / "b.txt")) << "two headless runs differ";
}

TEST_F(Demo, ConsoleTextIsUtf8ByDefault) {
  const fs::path dir = fresh_dir("utf8");
  const Outcome r = run_in(dir, "--headless --keys 27@0.5");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("seitsemän kerrosta."), std::string::npos);
  EXPECT_EQ(r.out.find("VaRKO"), std::string::npos);   // no farewell after Esc
}

TEST_F(Demo, KeyOneDuringTheTitleJumpsAheadAndStillEndsNormally) {
  const fs::path dir = fresh_dir("key1");
  // 49 is the character code of "1", pressed 2 seconds into the run.
  const Outcome r = run_in(dir, "--headless --keys 49@2 --trace t.txt");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = read_file(dir / "t.txt");
  EXPECT_NE(trace.find("\nJ 15\n"), std::string::npos);
  EXPECT_EQ(last_line(trace), "E 0");
}

TEST_F(Demo, EscEndsWithStatus255AndNoFarewell) {
  const fs::path dir = fresh_dir("esc");
  const Outcome r = run_in(dir, "--headless --keys 27@60 --trace t.txt");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out.find("VaRKO"), std::string::npos);
  const std::string trace = read_file(dir / "t.txt");
  EXPECT_EQ(last_line(trace), "E 255");
  EXPECT_NE(trace.find("\nK 27\n"), std::string::npos);
}

TEST_F(Demo, MissingFilesEndBeforeTheGraphicsMode) {
  {
    const fs::path dir = fresh_dir("nosong", false, true);
    const Outcome r = run_in(dir, "--headless --trace t.txt");
    EXPECT_EQ(r.status, 255);
    EXPECT_FALSE(r.err.empty());
    // The whole trace is the end line: the "G" that opens a full run's trace must not appear.
    EXPECT_EQ(read_file(dir / "t.txt"), "E 255\n");
  }
  {
    const fs::path dir = fresh_dir("noarchive", true, false);
    const Outcome r = run_in(dir, "--headless --trace t.txt");
    EXPECT_EQ(r.status, 255);
    // This message is looked for on standard output, while the missing song is reported on
    // standard error.
    EXPECT_NE(r.out.find("\nvastel.dat not found!\n"), std::string::npos);
    EXPECT_EQ(read_file(dir / "t.txt"), "E 255\n");
  }
}

TEST_F(Demo, BadCommandLineIsRefusedWithAMessage) {
  const fs::path dir = fresh_dir("badargs");
  for (const char* args : {"--keys 27", "--keys x@1", "--video out.webm --headless", "--rate 5",
                           "--wav w.wav", "--no-such-option"}) {
    const Outcome r = run_in(dir, args);
    EXPECT_NE(r.status, 0) << args;
    // Fails only when both streams are empty, so the message may come on either.
    EXPECT_FALSE(r.err.empty() && r.out.empty()) << args;
  }
}

}  // namespace
