// Where the built program finds its two data files with no --data: the current folder when it
// holds either file, then $XDG_DATA_HOME/retrace, then each $XDG_DATA_DIRS folder + /retrace,
// never one file from one folder and the other from another. The installed folder is switched
// off (RETRACE_NO_INSTALLED_DATA), so an installed package cannot change the results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

namespace {

using namespace run_program;

class DataSearch : public ::testing::Test {
 protected:
  fs::path root;
  void SetUp() override {
    if (!fs::exists(data + "/vastel.dat") || !fs::exists(data + "/vastsong.xm"))
      GTEST_SKIP() << "no built-in content in " << data;
    root = fs::path(::testing::TempDir()) /
           ("retrace_search_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    for (const char* d : {"cwd", "home", "dirs1/retrace", "dirs2/retrace"}) fs::create_directories(root / d);
  }
  // "xm", "dat" or "both" into a folder below root.
  void put(const std::string& folder, const std::string& which) {
    fs::create_directories(root / folder);
    if (which != "dat") fs::copy_file(data + "/vastsong.xm", root / folder / "vastsong.xm");
    if (which != "xm") fs::copy_file(data + "/vastel.dat", root / folder / "vastel.dat");
  }
  std::string env() const {
    return "env -u HOME XDG_DATA_HOME='" + (root / "home").string() + "' XDG_DATA_DIRS='" +
           (root / "dirs1").string() + ":" + (root / "dirs2").string() + "' RETRACE_NO_INSTALLED_DATA=1";
  }
  std::string chosen() { return run_in(root / "cwd", "--version", env()).out; }
};

TEST_F(DataSearch, OrderAndPairs) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected;   // folder below root, or "" for none
  };
  const Case cases[] = {
      {"the user's folder before the system's", {{"home/retrace", "both"}, {"dirs1/retrace", "both"}}, "home/retrace"},
      {"XDG_DATA_DIRS in its order", {{"dirs1/retrace", "both"}, {"dirs2/retrace", "both"}}, "dirs1/retrace"},
      {"half a pair is passed over", {{"home/retrace", "dat"}, {"dirs1/retrace", "xm"}, {"dirs2/retrace", "both"}},
       "dirs2/retrace"},
      {"halves in two folders are not mixed", {{"home/retrace", "xm"}, {"dirs1/retrace", "dat"}}, ""},
      {"the current folder first", {{"cwd", "both"}, {"home/retrace", "both"}}, "cwd"},
      {"one file here keeps the current folder", {{"cwd", "dat"}, {"home/retrace", "both"}}, "cwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"cwd", "home/retrace", "dirs1/retrace", "dirs2/retrace"})
      for (const char* f : {"vastsong.xm", "vastel.dat"}) fs::remove(root / d / f);
    for (const auto& [folder, which] : c.files) put(folder, which);
    const std::string out = chosen();
    if (c.expected.empty()) {
      EXPECT_NE(out.find("data: not found in the current folder, " + (root / "home/retrace").string() + ", " +
                         (root / "dirs1/retrace").string() + ", " + (root / "dirs2/retrace").string() + "\n"),
                std::string::npos)
          << out;
    } else {
      EXPECT_NE(out.find("data: " + fs::canonical(root / c.expected).string() + "\n"), std::string::npos) << out;
    }
  }
}

TEST_F(DataSearch, RunsFromAnEmptyFolderWithTheFoundContent) {
  put("dirs2/retrace", "both");
  const fs::path trace = root / "trace.txt";
  const Outcome r = run_in(root / "cwd", "--headless --keys 27@1 --trace '" + trace.string() + "'", env());
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  EXPECT_NE(r.out.find("talo, jossa on seitsem"), std::string::npos) << r.out;
  EXPECT_NE(read_file(trace).find("K 27\n"), std::string::npos);
}

TEST_F(DataSearch, NothingFoundKeepsTheMessageAndListsTheFolders) {
  put("home/retrace", "xm");
  const Outcome none = run_in(root / "cwd", "--headless", env());
  EXPECT_EQ(none.status, 255);
  EXPECT_NE(none.err.find("cannot open \"vastsong.xm\""), std::string::npos) << none.err;
  EXPECT_NE(none.err.find("retrace: vastsong.xm and vastel.dat were looked for in the current folder, " +
                          (root / "home/retrace").string()),
            std::string::npos)
      << none.err;

  // With one file here nothing changes: no search, no list.
  put("cwd", "xm");
  put("dirs1/retrace", "both");
  const Outcome half = run_in(root / "cwd", "--headless", env());
  EXPECT_EQ(half.status, 255);
  EXPECT_NE(half.out.find("\nvastel.dat not found!\n"), std::string::npos) << half.out;
  EXPECT_EQ(half.err.find("looked for"), std::string::npos) << half.err;
}

}  // namespace
