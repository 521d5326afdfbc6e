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

// In a window trace the timer thread raises a command at any moment of a frame's work; its lines
// stand before the flow's next line (the unit lock keeps them whole), and the replay raises it
// at the start of that line's event. Here a palette command raised in a status read
// ("T; P; S; C 1; L; T; P") is moved later, into the work after the next retrace wait
// ("T; P; S; T; C 1; L; P"): still the frame it shows in, so it replays. Moved earlier, before
// the present of the frame that did not show it ("T; C 1; L; P; S; T; P"), the trace claims a
// table that frame did not have: a difference.
TEST_F(Replay, CommandsInsideAFramesWorkAreRaisedBeforeTheFlowsNextLine) {
  const std::vector<std::string> lines = record("run.txt", "--keys 27@5");
  auto is_group = [&](size_t i) {
    return (lines[i] == "C 1" || lines[i] == "C 2") && i >= 3 && i + 3 < lines.size() && lines[i - 3][0] == 'T' &&
           lines[i - 2][0] == 'P' && lines[i - 1][0] == 'S' && lines[i + 1][0] == 'L' && lines[i + 2][0] == 'T' &&
           lines[i + 3][0] == 'P';
  };
  size_t at = 0;
  while (at < lines.size() && !is_group(at)) ++at;
  ASSERT_LT(at, lines.size()) << "no such command in the trace";
  std::vector<std::string> later = lines, earlier = lines;
  // later: ... S, T, C 1, L, P
  later[at] = lines[at + 2];
  later[at + 1] = lines[at];
  later[at + 2] = lines[at + 1];
  write_lines(dir / "later.txt", later);
  const Outcome r = replay((dir / "later.txt").string());
  EXPECT_EQ(r.status, 0) << r.err;
  // earlier: ... T, C 1, L, P, S, T, P
  earlier[at - 2] = lines[at];
  earlier[at - 1] = lines[at + 1];
  earlier[at] = lines[at - 2];
  earlier[at + 1] = lines[at - 1];
  write_lines(dir / "earlier.txt", earlier);
  const Outcome e = replay((dir / "earlier.txt").string());
  EXPECT_EQ(e.status, 1) << e.err;
  EXPECT_NE(e.err.find("line " + std::to_string(at + 1) + " differs"), std::string::npos) << e.err;
}

// A run with --start or --end names them on its first line; the replay plays the same part.
TEST_F(Replay, PartialRunsReplay) {
  for (const std::string args :
       {"--start p2", "--end p3r0", "--start p2 --end 0:23", "--start 10s --keys 27@14", "--start 0:07.5 --end 12"}) {
    const std::vector<std::string> lines = record("part.txt", args);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front()[0], 'A') << args;
    const Outcome r = replay((dir / "part.txt").string());
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
  }
}

// What the replay cannot follow ends with 2 and the line: a line that is no trace line, a trace
// cut short, an unknown word, a jump to no scene, a seek to no time or retrace.
TEST_F(Replay, UnfollowableTracesEndWithTwoAndTheLine) {
  const std::vector<std::string> lines = record("run.txt", "--keys 27@5");
  struct Case {
    const char* name;
    size_t line;   // from 1
    std::string text;
  };
  const std::string long_line(300, 'P');
  for (const Case& c : {Case{"garbage", 40, "hello"}, Case{"long", 40, long_line}, Case{"word", 40, "R depth 5 0"},
                        Case{"scene", 40, "F 22 21 0"}, Case{"negative time", 40, "F t -5"},
                        Case{"retrace 0", 40, "F r 0"}, Case{"other kind", 40, "F x 5"},
                        Case{"time and more", 40, "F t 5 1"}, Case{"cut", 0, ""}}) {
    std::vector<std::string> changed = lines;
    if (c.line > 0) changed.insert(changed.begin() + long(c.line - 1), c.text);
    else changed.resize(changed.size() / 2);
    write_lines(dir / "bad.txt", changed);
    const Outcome r = replay((dir / "bad.txt").string());
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    const std::string where = "line " + std::to_string(c.line > 0 ? c.line : changed.size());
    EXPECT_NE(r.err.find(where), std::string::npos) << c.name << ": " << r.err;
    EXPECT_LT(r.err.size(), 400u) << c.name << ": the message quotes the line whole";
  }
}

TEST_F(Replay, BadCommandLinesAndUnreadableTracesEndWithTwo) {
  write_lines(dir / "garbage.txt", {"G", "hello", "E 0"});
  ASSERT_EQ(status_of("mkfifo '" + (dir / "fifo").string() + "'"), 0);
  for (const char* args : {"--replay", "--replay missing.txt", "--replay garbage.txt", "--replay fifo",
                           "--replay .", "--replay garbage.txt --trace x.txt", "--bogus"})
    EXPECT_EQ(run_in(dir, args).status, 2) << args;
}

}  // namespace
