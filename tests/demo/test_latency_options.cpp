// --audio-buffer and --av-offset on the command line: bad values are usage errors, and a
// headless run computes and writes exactly what it does without them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

// Empties the folder before handing it out, so files from an earlier run cannot satisfy a check. A
// second call with the same name deletes what the first caller wrote there.
fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::path(RETRACE_BINARY_DIR) / "test-files" / ("retrace_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(LatencyOptions, BadValuesAreUsageErrorsNamingTheOption) {
  const fs::path dir = fresh_dir("latency_bad");
  // Several values sit just past limits that the next test runs with: 64 and 16384 are the powers
  // of two beyond 128 and 8192, and -501 and 1001 are one beyond -500 and 1000.
  const struct {
    const char* args;
    const char* option;
  } cases[] = {
      {"--audio-buffer 500", "--audio-buffer"},   {"--audio-buffer 64", "--audio-buffer"},
      {"--audio-buffer 16384", "--audio-buffer"}, {"--audio-buffer 0", "--audio-buffer"},
      {"--audio-buffer 512x", "--audio-buffer"},  {"--audio-buffer=-512", "--audio-buffer"},
      {"--av-offset 1001", "--av-offset"},        {"--av-offset=-501", "--av-offset"},
      {"--av-offset 2.5", "--av-offset"},         {"--av-offset ms", "--av-offset"},
      {"--av-offset +-5", "--av-offset"},         {"--av-offset 99999999999", "--av-offset"},
  };
  for (const auto& c : cases) {
    const Outcome r = run_in(dir, std::string("--headless ") + c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.option), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args;   // refused before the demonstration starts
  }
}

TEST(LatencyOptions, HeadlessOutputIsTheSameWithThem) {
  if (!fs::exists(data + "/vastel.dat") || !fs::exists(data + "/vastsong.xm"))
    GTEST_SKIP() << "no built-in content in " << data;
  // The same file names in both runs; the console line names the WAV's folder.
  const std::string run = "--headless --data '" + data + "' --keys 27@20 --trace t.txt --dump-frames f.bin --wav m.wav ";
  // This folder must outlive the loop, which compares against its files, so it needs a name the
  // loop does not reuse.
  const fs::path plain_dir = fresh_dir("latency_0");
  const Outcome plain = run_in(plain_dir, run);
  // Key 27 (Esc) ends the run, hence 255 rather than 0.
  ASSERT_EQ(plain.status, 255) << plain.err;
  const std::string plain_out = plain.out;
  for (const char* options : {"--audio-buffer 128 --av-offset=-500", "--audio-buffer 8192 --av-offset 1000"}) {
    const fs::path dir = fresh_dir("latency_1");
    const Outcome r = run_in(dir, run + options);
    ASSERT_EQ(r.status, 255) << options << ": " << r.err;
    std::string out = r.out;
    // Maps this run's folder name to the plain run's: index 8 of "latency_1" is its digit, so it
    // becomes "latency_0". The changed text no longer matches, so searching again from the same
    // position still moves on.
    for (size_t at = out.find("latency_1"); at != std::string::npos; at = out.find("latency_1", at)) out[at + 8] = '0';
    EXPECT_EQ(out, plain_out) << options;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files.
    for (const char* name : {"t.txt", "f.bin", "m.wav"})
      EXPECT_TRUE(read_file(dir / name) == read_file(plain_dir / name)) << options << ": " << name << " differs";
  }
}

}  // namespace
