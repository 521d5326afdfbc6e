// retrace --replay: a recorded trace drives the flow and every line is compared with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

void write_lines(const fs::path& p, const std::vector<std::string>& lines) {
  std::ofstream out(p);
  for (const std::string& l : lines) out << l << '\n';
}

class Replay : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!fs::exists(data + "/vastel.dat")) GTEST_SKIP() << "no built-in content in " << data;
    // One folder a test: ctest runs the tests of this file at the same time.
    dir = fs::path(RETRACE_BINARY_DIR) / "test-files" /
          (std::string("retrace_replay_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  Outcome replay(const std::string& trace) { return run_in(dir, "--replay '" + trace + "' --data '" + data + "'"); }
  std::vector<std::string> record(const std::string& name, const std::string& args) {
    const Outcome r = run_in(dir, "--headless --data '" + data + "' --trace " + name + " " + args);
    EXPECT_TRUE(r.status == 0 || r.status == 255) << r.err;
    return split_lines(read_file(dir / name));
  }
};

TEST_F(Replay, HeadlessTracesReplayExactly) {
  for (const std::string args : {"", "--keys 49@2", "--keys 27@20"}) {
    record("run.txt", args);
    const Outcome r = replay((dir / "run.txt").string());
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_NE(r.err.find("lines matched"), std::string::npos) << r.err;
  }
}

TEST_F(Replay, TheFirstDifferenceIsReportedWithItsLine) {
  std::vector<std::string> lines = record("short.txt", "--keys 27@5");
  struct Case {
    char kind;
    std::string replacement;
  };
  // A frame's CRC, a palette upload's CRC, the end status.
  for (const Case& c : {Case{'P', "P 00000000 00000000"}, Case{'L', "L 00000000"}, Case{'E', "E 0"}}) {
    std::vector<std::string> changed = lines;
    size_t at = 0, seen = 0;
    for (size_t i = 0; i < changed.size(); ++i)
      if (changed[i][0] == c.kind && ++seen == (c.kind == 'P' ? 100u : 1u)) at = i;
    ASSERT_EQ(changed[at][0], c.kind);
    changed[at] = c.replacement;
    write_lines(dir / "changed.txt", changed);
    const Outcome r = replay((dir / "changed.txt").string());
    EXPECT_EQ(r.status, 1) << c.kind;
    EXPECT_NE(r.err.find("line " + std::to_string(at + 1) + " differs"), std::string::npos) << r.err;
  }
  // A trace cut short: the program goes on where the trace ends.
  std::vector<std::string> cut(lines.begin(), lines.begin() + lines.size() / 2);
  cut.push_back("E 255");
  write_lines(dir / "cut.txt", cut);
  EXPECT_EQ(replay((dir / "cut.txt").string()).status, 1);
}

// In a window trace the timer thread can raise a command while a frame is being worked on: its
// lines sit between the frame's own. Here palette commands (C 1 or C 2 and their L line), raised
// in a status read, are moved into the middle of a segment: one into the work before that read
// (it matches only when raised after that work, as the colour table shows in the frame
// presented there) and one into the work after the next retrace wait (it matches raised
// before it).
TEST_F(Replay, CommandsInsideAFramesWorkAreTriedBeforeAndAfterIt) {
  std::vector<std::string> lines = record("moved.txt", "--keys 27@5");
  std::vector<std::string> moved;
  int earlier = 0, later = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // "T; P; S; C 1; L; T; P"
    const bool group = (lines[i] == "C 1" || lines[i] == "C 2") && i >= 3 && i + 3 < lines.size() &&
                       lines[i - 3][0] == 'T' && lines[i - 2][0] == 'P' && lines[i - 1][0] == 'S' &&
                       lines[i + 1][0] == 'L' && lines[i + 2][0] == 'T' && lines[i + 3][0] == 'P';
    if (group && earlier == 0) {
      moved.insert(moved.end() - 2, {lines[i], lines[i + 1]});   // "T; C 1; L; P; S; T; P"
      ++i;
      ++earlier;
    } else if (group && later == 0) {
      moved.insert(moved.end(), {lines[i + 2], lines[i], lines[i + 1]});   // "T; P; S; T; C 1; L; P"
      i += 2;
      ++later;
    } else {
      moved.push_back(lines[i]);
    }
  }
  ASSERT_EQ(earlier + later, 2) << "no such commands in the trace";
  write_lines(dir / "moved.txt", moved);
  const Outcome r = replay((dir / "moved.txt").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 matched raised before it, 1 after it"), std::string::npos) << r.err;
}

TEST_F(Replay, BadCommandLinesAndUnreadableTracesEndWithTwo) {
  write_lines(dir / "garbage.txt", {"G", "hello", "E 0"});
  write_lines(dir / "unended.txt", {"G", "T 1"});
  for (const char* args : {"--replay", "--replay missing.txt", "--replay garbage.txt",
                                 "--replay unended.txt", "--replay garbage.txt --trace x.txt", "--bogus"})
    EXPECT_EQ(run_in(dir, args).status, 2) << args;
}

}  // namespace
