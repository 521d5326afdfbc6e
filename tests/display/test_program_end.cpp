// The program's end: the steps run in their fixed order whatever order they were set in, each
// finishing step once, and a close request runs the shutdown step once.
#include <gtest/gtest.h>

#include <string>

#include "machine/program_end.h"
#include "support/exit_catch.h"

namespace {

std::string steps;

int music_file_fails(int status) {
  steps += "music " + std::to_string(status) + ";";
  return 255;
}
int capture_keeps(int status) {
  steps += "capture " + std::to_string(status) + ";";
  return status;
}
int shutdown_ends(int status) {
  steps += "shutdown;";
  end_program(status);
}

TEST(ProgramEnd, StepsRunInTheirOrderOnceAndPassTheStatusOn) {
  steps.clear();
  set_end_hook(END_CAPTURE, capture_keeps);   // set first, runs second
  set_end_hook(END_MUSIC_FILE, music_file_fails);
  EXPECT_EQ(exit_status_of([] { end_program(0); }), 255);
  EXPECT_EQ(steps, "music 0;capture 255;");
  // The finishing steps have run; the exit step runs on every end.
  steps.clear();
  EXPECT_EQ(exit_status_of([] { end_program(0); }), 0);
  EXPECT_EQ(steps, "");
}

TEST(ProgramEnd, CloseRequestRunsTheShutdownOnce) {
  steps.clear();
  set_end_hook(END_SHUTDOWN, shutdown_ends);
  close_requested.store(false);
  EXPECT_EQ(exit_status_of(check_close_request), -1);
  close_requested.store(true);
  EXPECT_EQ(exit_status_of(check_close_request), 255);
  EXPECT_EQ(exit_status_of(check_close_request), -1);
  close_requested.store(false);
  EXPECT_EQ(steps, "shutdown;");
}

}  // namespace
