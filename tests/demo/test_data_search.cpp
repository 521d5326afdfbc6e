// Where the built program finds its two data files with no --data: the current folder when it
// holds either file, then the data folder beside the executable, then $XDG_DATA_HOME/retrace,
// then each $XDG_DATA_DIRS folder + /retrace, never one file from one folder and the other from
// another. The folders that come with the program (beside it, installed) are switched off
// (RETRACE_NO_INSTALLED_DATA) except where a test runs its own copy of the program, so that
// neither the build's content nor an installed package can change the results.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo/data_search.h"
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
    root = fresh_test_folder("data_search_");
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

// The folder list itself, from given environments: the system's own user folder (Windows'
// %LOCALAPPDATA%\retrace) comes right after the one beside the program, relative entries are
// ignored and no folder is listed twice.
TEST(DataSearchFolders, OrderOfTheFoldersFromTheEnvironment) {
  // $XDG_DATA_HOME, $HOME, $XDG_DATA_DIRS, beside the program, the user's folder, installed.
  struct Case {
    const char* what;
    std::vector<std::string> env;
    std::vector<std::string> folders;
  };
  const Case cases[] = {
      {"defaults", {"", "/h", "", "", "", ""}, {"/h/.local/share/retrace", "/usr/local/share/retrace", "/usr/share/retrace"}},
      {"every folder",
       {"/x", "/h", "/d1:/d2", "/p/data", "/u/retrace", "/i/share/retrace"},
       {"/p/data", "/u/retrace", "/x/retrace", "/d1/retrace", "/d2/retrace", "/i/share/retrace"}},
      {"relative ones left out", {"x", "/h", "rel:/d1", "p/data", "u", ""}, {"/h/.local/share/retrace", "/d1/retrace"}},
      {"repeats listed once", {"/x", "", "/x:/x/", "/x/retrace", "/x/retrace", "/x/retrace"}, {"/x/retrace"}},
  };
  for (const Case& c : cases) {
    DataSearchEnvironment env;
    env.xdg_data_home = c.env[0];
    env.home = c.env[1];
    env.xdg_data_dirs = c.env[2];
    env.beside = c.env[3];
    env.user = c.env[4];
    env.installed = c.env[5];
    EXPECT_EQ(data_search_folders(env), c.folders) << c.what;
  }
}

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

// A copy of the program (a hard link where the file system allows) in root/bin with data/ beside
// it, started from root/cwd: that folder comes after the current one and before the XDG folders,
// and RETRACE_NO_INSTALLED_DATA leaves it out.
TEST_F(DataSearch, TheFolderBesideTheProgram) {
  for (const char* d : {"bin/data", "home/retrace"}) fs::create_directories(root / d);
  std::error_code error;
  fs::create_hard_link(bin + "/retrace", root / "bin/retrace", error);
  if (error) fs::copy_file(bin + "/retrace", root / "bin/retrace");
  const std::string xdg = "env -u HOME XDG_DATA_HOME='" + (root / "home").string() + "' XDG_DATA_DIRS='" +
                          (root / "dirs1").string() + "' ";
  auto version = [&](const std::string& env) {
    return output_of("cd '" + (root / "cwd").string() + "' && " + xdg + env + " '" + (root / "bin/retrace").string() +
                     "' --version 2>&1");
  };
  const std::string beside = "data: " + fs::canonical(root / "bin").string() + "/data\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string env;
    std::string expected;   // the line --version prints about the data
  };
  const Case cases[] = {
      {"beside the program before the user's folder", {{"bin/data", "both"}, {"home/retrace", "both"}},
       "env -u RETRACE_NO_INSTALLED_DATA", beside},
      {"half a pair beside it is passed over", {{"bin/data", "xm"}, {"home/retrace", "both"}},
       "env -u RETRACE_NO_INSTALLED_DATA", "data: " + fs::canonical(root / "home/retrace").string() + "\n"},
      {"the current folder still first", {{"bin/data", "both"}, {"cwd", "dat"}},
       "env -u RETRACE_NO_INSTALLED_DATA", "data: " + fs::canonical(root / "cwd").string() + "\n"},
      {"RETRACE_NO_INSTALLED_DATA leaves it out", {{"bin/data", "both"}}, "RETRACE_NO_INSTALLED_DATA=1",
       "data: not found in the current folder, " + (root / "home/retrace").string() + ", " +
           (root / "dirs1/retrace").string() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* d : {"cwd", "bin/data", "home/retrace", "dirs1/retrace"})
      for (const char* f : {"vastsong.xm", "vastel.dat"}) fs::remove(root / d / f);
    for (const auto& [folder, which] : c.files) put(folder, which);
    const std::string out = version(c.env);
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  }

  // A run from an empty folder plays the content beside the program.
  for (const char* f : {"vastsong.xm", "vastel.dat"}) fs::remove(root / "cwd" / f);
  const std::string run = "cd '" + (root / "cwd").string() + "' && " + xdg +
                          "env -u RETRACE_NO_INSTALLED_DATA timeout -s KILL 120 '" + (root / "bin/retrace").string() +
                          "' --headless --keys 27@1 >out.txt 2>err.txt </dev/null";
  EXPECT_EQ(status_of(run), 255) << read_file(root / "cwd/err.txt");
  EXPECT_NE(read_file(root / "cwd/out.txt").find("talo, jossa on seitsem"), std::string::npos);
}

}  // namespace
