// open_regular_input: a regular file opens and reads; a named pipe (with no writer), a folder and a
// device are refused at once with what they are, a missing file with the system's reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/regular_input.h"

namespace fs = std::filesystem;

TEST(RegularInput, OpensRegularFilesOnlyAndNeverWaits) {
  const fs::path dir = fs::path(RETRACE_BINARY_DIR) / "test-files" / "regular_input";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "plain") << "text";
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "plain", dir / "link");

  struct Case {
    fs::path path;
    bool opens;
    const char* error;
    int error_number;
  };
  const Case cases[] = {
      {dir / "plain", true, "", 0},
      {dir / "link", true, "", 0},   // a link to a regular file is read as that file
      {dir / "pipe", false, "it is a named pipe, not a regular file", 0},
      {dir / "folder", false, "it is a folder, not a regular file", 0},
      {"/dev/null", false, "it is a character device, not a regular file", 0},
      {dir / "missing", false, "No such file or directory", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    FILE* file = nullptr;
    std::string error;
    const bool opened = open_regular_input(c.path.string(), file, error);
    const int error_number = errno;
    EXPECT_EQ(opened, c.opens);
    EXPECT_EQ(error, c.error);
    if (!opened) {
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(error_number, c.error_number);
      continue;
    }
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
    EXPECT_STREQ(text, "text");
    std::fclose(file);
  }
}
