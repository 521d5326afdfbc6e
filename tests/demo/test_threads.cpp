// The whole demonstration, headless, with one, two and the default number of threads and with
// every span loop this processor has: trace, frame dump and WAV must be the same bytes. The
// dump (about 600 MB) goes through a pipe into a CRC instead of onto the disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "render3d/spans.h"
#include "render3d/thread_pool.h"
#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

struct RunResult {
  int status;
  std::string trace, wav;
  uLong dump_crc;
  size_t dump_bytes;
  std::string err;
};

RunResult run_with(const fs::path& dir, const std::string& options) {
  const fs::path fifo = dir / "dump.fifo";
  fs::remove(fifo);
  RunResult r{};
  if (mkfifo(fifo.c_str(), 0600) != 0) {
    r.status = -2;
    return r;
  }
  uLong crc = crc32(0, nullptr, 0);
  size_t bytes = 0;
  std::thread reader([&] {
    FILE* in = std::fopen(fifo.c_str(), "rb");  // waits for the program to open it
    if (!in) return;
    std::vector<unsigned char> buf(1 << 20);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
      crc = crc32(crc, buf.data(), uInt(n));
      bytes += n;
    }
    std::fclose(in);
  });
  const Outcome o = run_in(dir, "--headless " + options + " --trace t.txt --wav w.wav --dump-frames dump.fifo", "", 300);
  // A program that ended before opening the pipe leaves the reader waiting: open it once
  // (without waiting, in case the reader is gone already).
  if (const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0) close(unblock);
  reader.join();
  r.status = o.status;
  r.err = o.err;
  r.trace = read_file(dir / "t.txt");
  r.wav = read_file(dir / "w.wav");
  r.dump_crc = crc;
  r.dump_bytes = bytes;
  return r;
}

TEST(WholeRunThreads, SameBytesForEveryThreadCountAndSpanLoop) {
  if (!fs::exists(data + "/vastel.dat") || !fs::exists(data + "/vastsong.xm"))
    GTEST_SKIP() << "no built-in content in " << data;
  const fs::path dir = fs::path(::testing::TempDir()) / "retrace_threads";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(data + "/vastsong.xm", dir / "vastsong.xm");
  fs::copy_file(data + "/vastel.dat", dir / "vastel.dat");

  std::vector<std::string> runs = {"--threads 2", "--threads " + std::to_string(default_thread_count())};
  for (SpanVariant v : {SpanVariant::avx2, SpanVariant::avx512}) {
    if (span_variant_supported(v)) runs.push_back(std::string("--threads 2 --simd ") + span_variant_name(v));
  }
  const RunResult one = run_with(dir, "--threads 1 --simd portable");
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_GT(one.dump_bytes, 64768u * 1000) << "the dump went missing";
  ASSERT_GT(one.wav.size(), 1000000u);
  for (const std::string& options : runs) {
    const RunResult r = run_with(dir, options);
    ASSERT_EQ(r.status, 0) << options << ": " << r.err;
    EXPECT_TRUE(r.trace == one.trace) << options << ": the trace differs";
    EXPECT_TRUE(r.wav == one.wav) << options << ": the WAV differs";
    EXPECT_EQ(r.dump_bytes, one.dump_bytes) << options;
    EXPECT_EQ(r.dump_crc, one.dump_crc) << options << ": the frame dump differs";
  }
}

TEST(WholeRunThreads, SpanLoopsTheProcessorLacksAreRefused) {
  for (SpanVariant v : {SpanVariant::avx2, SpanVariant::avx512}) {
    if (span_variant_supported(v)) continue;
    const fs::path dir = fs::path(::testing::TempDir()) / "retrace_simd_refused";
    fs::create_directories(dir);
    const Outcome o = run_in(dir, std::string("--headless --simd ") + span_variant_name(v));
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("this processor lacks it"), std::string::npos) << o.err;
  }
  const Outcome bad = run_in(fs::temp_directory_path(), "--headless --threads 0");
  EXPECT_NE(bad.status, 0);
}

}  // namespace
