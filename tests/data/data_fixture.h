// Shared by the data tests: an archive held in memory and the capture of a program end.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builder/archive_builder.h"
#include "data/archive.h"
#include "base/console.h"
#include "support/exit_catch.h"

struct Outcome {
  int status;          // -1 when the call returned
  std::string output;  // standard output, raw code page 437
};

inline Outcome run_captured(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  const int status = exit_status_of(fn);
  return Outcome{status, testing::internal::GetCapturedStdout()};
}

class ArchiveFixture : public testing::Test {
 protected:
  void SetUp() override { console_cp437 = true; }
  void TearDown() override { use_archive_file(); }

  // Makes the archive the one every lookup opens, without reading its header.
  void use(std::vector<uint8_t> bytes) {
    archive = std::move(bytes);
    use_archive_memory(archive.data(), archive.size());
  }
  // use, then read_archive_header, which must succeed.
  void install(std::vector<uint8_t> bytes) {
    use(std::move(bytes));
    const Outcome o = run_captured(read_archive_header);
    ASSERT_EQ(o.status, -1) << o.output;
  }

  std::vector<uint8_t> archive;
};
