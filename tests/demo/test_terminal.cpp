// The program as a terminal user meets it: the exact streams and statuses of bad command lines
// and unusable output paths, messages that begin on a fresh line, and what a pseudo-terminal
// shows after Esc and during a capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

const std::string USING_HEADLESS =
    "Using virtual clock, 44100 Hz, spline interpolation\n"
    "no sound device, rendered in memory, using port 0, IRQ 0 and DMA 0\n";
const std::string GREETING = "\ntalo, jossa on seitsem\xc3\xa4n kerrosta.";
const std::string FAREWELL = "\nVaRKO sy\xc3\xb6 teij\xc3\xa4t!\n";

class Terminal : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    if (!have_content()) GTEST_SKIP() << "no built-in content in " << data;
    dir = fresh_test_folder("retrace_terminal_");
  }
};

// What to type on the terminal once it shows a text.
struct Answer {
  std::string prompt, typed;
};

// Runs a shell command on a new pseudo-terminal (its standard input, output and error), typing
// each answer once its prompt has appeared, in order; returns the exit status and everything
// the terminal received.
int run_on_terminal(const std::string& command, std::string& screen, const std::vector<Answer>& answers = {}) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  char buffer[4096];
  ssize_t n;
  size_t answered = 0, searched = 0;
  while ((n = read(master, buffer, sizeof buffer)) > 0) {
    screen.append(buffer, size_t(n));
    if (answered < answers.size()) {
      const size_t at = screen.find(answers[answered].prompt, searched);
      if (at != std::string::npos) {
        searched = at + answers[answered].prompt.size();
        if (write(master, answers[answered].typed.data(), answers[answered].typed.size()) < 0) break;
        ++answered;
      }
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A terminal turns every "\n" into "\r\n".
std::string on_terminal(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Every mistake of the command line and every unusable output path: status 2, one message on
// standard error, nothing on standard output, before the sound start-up and the greeting.
TEST_F(Terminal, BadCommandLinesAndOutputPathsAreRefusedBeforeTheGreeting) {
  fs::create_directories(dir / "taken.wav");
  struct Case {
    const char* args;
    const char* err;
  };
  const Case cases[] = {
      {"--headless --trace missing/t.txt", "retrace: --trace missing/t.txt: the folder missing does not exist\n"},
      {"--headless --dump-frames missing/f.bin",
       "retrace: --dump-frames missing/f.bin: the folder missing does not exist\n"},
      {"--headless --video missing/v.mkv", "retrace: --video missing/v.mkv: the folder missing does not exist\n"},
      {"--headless --wav missing/w.wav", "retrace: --wav missing/w.wav: the folder missing does not exist\n"},
      {"--headless --wav taken.wav", "retrace: --wav taken.wav: it is a folder\n"},
      {"--headless --png-dir missing/frames", "retrace: --png-dir missing/frames: the folder missing does not exist\n"},
      {"--headless --video missing/v.avi", "retrace: --video missing/v.avi: the folder missing does not exist\n"},
      {"--headless --video v.webm", "retrace: --video v.webm: the file name must end in .mp4, .mkv or .avi\n"},
      {"--headless --video v", "retrace: --video v: the file name must end in .mp4, .mkv or .avi\n"},
      {"--headless --video v.mp4 --fps 24",
       "retrace: --fps: 60, 50 or 30, not \"24\" (without it a frame every retrace, about 70.086 a second)\n"},
      {"--headless --video v.mp4 --height 1080 --scale 2",
       "retrace: --height and --scale both set the frame size: give one of them\n"},
      {"--headless --video v.avi --height 1080",
       "retrace: --height shapes a .mp4 or .mkv video and the frames of --png-dir: a .avi is always 320x200\n"},
      {"--headless --video v.avi --crf 20", "retrace: --crf and --preset set the H.264 encoder of a .mp4 video\n"},
      {"--headless --video v.mp4 --crf", "retrace: --crf: the value is missing (see retrace --help)\n"},
      {"--wav w.wav", "retrace: --video, --png-dir and --wav record a --headless run\n"},
      {"--rate", "retrace: --rate: the value is missing (see retrace --help)\n"},
      {"--rate --headless", "retrace: --rate: the value is missing (see retrace --help)\n"},
      {"--headless --trace", "retrace: --trace: the value is missing (see retrace --help)\n"},
      {"--bogus", "retrace: no such option: \"--bogus\" (see retrace --help)\n"},
      {"stray", "retrace: nothing takes \"stray\" (see retrace --help)\n"},
      {"--scale 2 2 -s", "retrace: no such option: \"-s\"; nothing takes \"2\" (see retrace --help)\n"},
      {"--scale 99", "retrace: --scale: a whole number from 1 to 16, not \"99\" (see retrace --help)\n"},
      {"--scale 1.5", "retrace: --scale: a whole number from 1 to 16, not \"1.5\" (see retrace --help)\n"},
      {"--scale 2 --scale 3", "retrace: --scale: given 2 times; give it once (see retrace --help)\n"},
      {"--interpolation cubic",
       "retrace: --interpolation: nearest, linear or spline, not \"cubic\" (see retrace --help)\n"},
      {"--simd avx", "retrace: --simd: portable, avx2 or avx512, not \"avx\" (see retrace --help)\n"},
      {"--headless --keys 27", "retrace: --keys: expected CODE@SECONDS, got \"27\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = run_in(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// --png-dir makes its folder when the parent exists; the extension is matched without regard to
// case (so the failure here is ffmpeg's absence or nothing, never the name).
TEST_F(Terminal, PngFolderIsCreatedAndExtensionsIgnoreCase) {
  fs::copy(data, dir / "data");
  const Outcome r = run_in(dir, "--headless --data data --png-dir frames --scale 1 --keys 27@0.1");
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_TRUE(fs::is_directory(dir / "frames"));
  EXPECT_TRUE(fs::exists(dir / "frames/frame-000000.png"));
  const Outcome upper = run_in(dir, "--headless --data data --video v.MKV --keys 27@0.1");
  EXPECT_EQ(upper.err.find("must end in"), std::string::npos) << upper.err;
  // The container follows the extension whatever its case.
  const Outcome avi = run_in(dir, "--headless --data data --video v.AVI --keys 27@0.1");
  EXPECT_EQ(avi.err.find("must end in"), std::string::npos) << avi.err;
  if (avi.status == 255) {
    EXPECT_EQ(read_file(dir / "v.AVI").substr(0, 4), "RIFF");
  }
}

// Standard output and standard error into one file: the program's message after the greeting
// starts a line of its own; standard output keeps its exact bytes.
TEST_F(Terminal, MessagesAfterTheGreetingBeginOnAFreshLine) {
  fs::copy_file(data + "/vastel.dat", dir / "vastel.dat");
  const int status = status_of("cd '" + dir.string() + "' && " + no_data_search + "'" + bin +
                               "/retrace' --headless >both.txt 2>&1 </dev/null");
  EXPECT_EQ(status, 255);
  const std::string failure =
      "retrace: music player: cannot read the module: cannot open \"vastsong.xm\": No such file or directory\n"
      "retrace: run from build/data, pass --data DIR, or make the built-in content with "
      "`retrace-tool assets DIR`\n";
  EXPECT_EQ(read_file(dir / "both.txt"), USING_HEADLESS + GREETING + "\n" + failure);
  // Apart, each stream holds its own text alone.
  const Outcome r = run_in(dir, "--headless");
  EXPECT_EQ(r.out, USING_HEADLESS + GREETING);
  EXPECT_EQ(r.err, failure);
}

// Esc on a terminal: nothing more on standard output, the line finished before the prompt.
TEST_F(Terminal, EscOnATerminalLeavesTheCursorOnAFreshLine) {
  std::string screen;
  const int status = run_on_terminal("cd '" + data + "' && '" + bin + "/retrace' --headless --keys 27@1", screen);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(screen, on_terminal(USING_HEADLESS + GREETING + "\n"));
}

// A whole capture on a terminal: the start-up lines and the greeting, the bar redrawn on a line
// of its own, the summary, then the farewell as the last line.
TEST_F(Terminal, CaptureOnATerminalShowsGreetingBarSummaryFarewellInOrder) {
  std::string screen;
  const int status = run_on_terminal("cd '" + dir.string() + "' && '" + bin + "/retrace' --headless --data '" + data +
                                         "' --png-dir frames --scale 1",
                                     screen);
  EXPECT_EQ(status, 0);
  const std::string start = on_terminal(USING_HEADLESS + GREETING + "\n") + "\rcapturing [";
  ASSERT_EQ(screen.substr(0, start.size()), start) << screen.substr(0, 400);
  const size_t full = screen.find("] 100% ");
  ASSERT_NE(full, std::string::npos);
  EXPECT_EQ(screen.find("] 100% ", full + 1), std::string::npos);
  const size_t end_of_bar = screen.find("\r\n", full);
  ASSERT_NE(end_of_bar, std::string::npos);
  const std::string rest = screen.substr(end_of_bar + 2);
  EXPECT_EQ(rest.rfind("retrace: capture: ", 0), 0u) << rest;   // in the program's voice
  const std::string farewell = on_terminal(FAREWELL);
  ASSERT_GE(rest.size(), farewell.size());
  EXPECT_EQ(rest.substr(rest.size() - farewell.size()), farewell) << rest;
  EXPECT_EQ(rest.find("\r", 0), rest.find("\r\n"));   // no bar after the summary
  // Between the greeting and the bar's end only bar redraws.
  EXPECT_EQ(screen.substr(start.size(), full - start.size()).find('\n'), std::string::npos);
}

// The bar counts the part being made, from --start to --end: it begins near 0 %, only climbs,
// says how long is left and ends at 100 %.
TEST_F(Terminal, TheBarCountsThePartBeingMade) {
  std::string screen;
  const int status = run_on_terminal("cd '" + dir.string() + "' && '" + bin + "/retrace' --headless --data '" + data +
                                         "' --png-dir frames --scale 1 --start p5 --end p9",
                                     screen);
  ASSERT_EQ(status, 0) << screen;
  std::vector<int> percents;
  for (size_t at = screen.find("] "); at != std::string::npos; at = screen.find("] ", at + 1))
    percents.push_back(std::atoi(screen.c_str() + at + 2));
  ASSERT_GE(percents.size(), 2u) << screen;
  EXPECT_LE(percents.front(), 10) << screen;
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << screen;
  EXPECT_EQ(percents.back(), 100);
  if (percents.size() > 3) {
    EXPECT_NE(screen.find(" left"), std::string::npos) << screen;
  }
}

// --setup in a window run offers to save its choices, as a headless one does.
TEST_F(Terminal, SetupInAWindowOffersToSaveItsChoices) {
  std::string screen;
  const int status = run_on_terminal("cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() +
                                         "/config' SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" + bin +
                                         "/retrace' --data '" + data + "' --setup --end p0r2",
                                     screen, {{"Enter accepts", "\x1b[B\x1b[D\n"}, {"[y/N] ", "y\n"}});
  ASSERT_EQ(status, 0) << screen;
  const std::string file = (dir / "config" / "retrace" / "retrace.ini").string();
  EXPECT_NE(screen.find("Save these settings in " + file + "? [y/N] "), std::string::npos) << screen;
  EXPECT_NE(screen.find("Settings saved in " + file), std::string::npos) << screen;
  // The mixing rate one step down from 44100.
  EXPECT_NE(read_file(file).find("rate=32000\n"), std::string::npos) << read_file(file);
}

// retrace-tool: 2 for every bad command line, an unknown command answered with the commands;
// 1 for a command that fails.
TEST(ToolCommandLine, StatusesAndMessages) {
  const fs::path dir = fresh_test_folder("retrace_tool_");
  const std::string commands = "pack, list, extract, pcx2png, png2pcx, obj2r3d, assets, random, icon, sheet";
  struct Case {
    const char* args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"", 2, "retrace-tool: a command is needed: " + commands + " (see retrace-tool --help)\n"},
      {"unpack x.dat", 2, "retrace-tool: unknown command \"unpack\"; the commands are " + commands + "\n"},
      {"pack", 2, "retrace-tool: DIR is missing (see retrace-tool --help)\n"},
      {"pack a b c", 2, "retrace-tool: nothing takes \"c\" (see retrace-tool --help)\n"},
      {"random d --seed x", 2, "retrace-tool: --seed: a number, not \"x\" (see retrace-tool --help)\n"},
      {"pcx2png a.pcx b.png --width 3", 2, "retrace-tool: --width needs --height too (see retrace-tool --help)\n"},
      {"pcx2png a.pcx b.png --height 3", 2, "retrace-tool: --height needs --width too (see retrace-tool --help)\n"},
      {"pcx2png a.pcx b.png --width 0 --height 3", 2,
       "retrace-tool: --width: a whole number from 1 to 4096, not \"0\" (see retrace-tool --help)\n"},
      {"obj2r3d a.obj b.r3d --scale", 2, "retrace-tool: --scale: the value is missing (see retrace-tool --help)\n"},
      {"list a.dat --bogus", 2, "retrace-tool: no such option: \"--bogus\" (see retrace-tool --help)\n"},
      {"list missing.dat", 1, "retrace-tool: cannot open \"missing.dat\"\n"},
      {"pack empty e.dat", 1,
       "retrace-tool: \"empty\" lacks 32 of the 32 entries retrace reads (vastela.pcx, long_way.pcx, 2nd.pcx, "
       "no_entry.pcx and 28 more); nothing was written (--partial packs it anyway)\n"},
  };
  fs::create_directories(dir / "empty");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const int status = status_of("cd '" + dir.string() + "' && '" + bin + "/retrace-tool' " + c.args +
                                 " >out.txt 2>err.txt");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(read_file(dir / "out.txt"), "");
    EXPECT_EQ(read_file(dir / "err.txt"), c.err);
  }
}

// retrace-tool's commands that succeed where they once failed: --version, icon into a folder
// that does not exist yet, pack --partial (with a warning on standard error).
TEST(ToolCommandLine, VersionIconAndPartialPackSucceed) {
  const fs::path dir = fresh_test_folder("retrace_tool_");
  fs::create_directories(dir / "empty");
  struct Case {
    const char* args;
    std::string out, err;
    const char* made;
  };
  const Case cases[] = {
      {"--version", "retrace-tool " + output_of("'" + bin + "/retrace' --version | sed -n '1s/^retrace //p'"), "",
       nullptr},
      {"icon new/icons", "", "", "new/icons/retrace-256.png"},
      {"pack --partial empty e.dat", "",
       "retrace-tool: warning: \"empty\" lacks 32 of the 32 entries retrace reads (vastela.pcx, long_way.pcx, "
       "2nd.pcx, no_entry.pcx and 28 more): retrace stops where it needs one\n",
       "e.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const int status = status_of("cd '" + dir.string() + "' && '" + bin + "/retrace-tool' " + c.args +
                                 " >out.txt 2>err.txt");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(dir / "out.txt"), c.out);
    EXPECT_EQ(read_file(dir / "err.txt"), c.err);
    if (c.made) {
      EXPECT_TRUE(fs::exists(dir / c.made));
    }
  }
}

// --help of both programs and the tool's commands, not on a terminal: 80 columns at most, the
// program's own "(1..16, default 3)" and no CLI11 type names.
TEST(HelpText, FitsEightyColumnsInTheProgramsOwnStyle) {
  struct Case {
    std::string command;
    std::vector<std::string> has;
  };
  const Case cases[] = {
      {"retrace --help",
       {"  --scale N                   Window size / video frame size as a multiple of\n"
        "                              320x200 (1..16, default 3)\n",
        "  --simd portable|avx2|avx512\n                              Span loop: portable, avx2 or avx512 (default:",
        "--crf N ", "(default 16)", "--interpolation nearest|linear|spline\n", "Sample interpolation (default spline)",
        "Exit status: 0 played to the end or --end reached, 255 ended early (Esc, window\nclosed, Ctrl+C) or failed"}},
      {"retrace-tool --help", {"  --version  "}},
      {"retrace-tool pcx2png --help", {"  --width N  ", "picture width (default: the PCX header's; 1..4096)"}},
      {"retrace-tool random --help", {"the same seed gives the same files (default 1)"}},
      {"retrace-tool pack --help", {"  --partial  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string help = output_of("'" + bin + "'/" + c.command + " </dev/null");
    ASSERT_FALSE(help.empty());
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    for (const char* leftover : {"INT", "TEXT", ":{", "REQUIRED", "\n\n\n"})
      EXPECT_EQ(help.find(leftover), std::string::npos) << leftover;
    EXPECT_FALSE(std::regex_search(help, std::regex("[A-Za-z0-9]=[A-Za-z0-9]"))) << "a CLI11 default";
    for (const std::string& text : c.has) EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
