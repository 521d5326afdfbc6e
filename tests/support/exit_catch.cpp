/*
 * Turns the program's end into a thrown status that exit_status_of catches, so the calling test
 * keeps running.
 */
#include "support/exit_catch.h"

#include "machine/program_end.h"

static int throw_exit(int status) { throw ProgramExit{status}; }

void catch_program_exit() { set_end_hook(END_EXIT, throw_exit); }

int exit_status_of(const std::function<void()>& fn) {
  catch_program_exit();
  try {
    fn();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return -1;
}
